/*
 * Gives each control of the recurrence page's dialog template its identifier, grouped by hundreds.
 * The window layer rounds a child's identifier down to its hundred to decide what it belongs to.
 * 4100 to 4500 are the five notebook pages, of which one shows. 4600 is the range group, shown or
 * hidden as a whole. The 4000s sit outside every page, so the group box and the five pattern radio
 * buttons keep their visibility. Moving an identifier to another hundred moves its control to
 * another page.
 */
#pragma once
// Resource identifiers of the event editor's recurrence page (4000 to 4999). The controls of a
// pattern page share a hundred, so that a page is shown or hidden by its range of identifiers.

#define IDD_RecurrencePage 4000

#define IDC_GroupBoxRecurrencePattern 4001
#define IDC_BevelPattern 4002
// The order here differs from TPatternPage, so kPatternTags maps each of these buttons to its tag.
#define IDC_RadioButtonOnce 4010
#define IDC_RadioButtonDaily 4011
#define IDC_RadioButtonWeekly 4012
#define IDC_RadioButtonMonthly 4013
#define IDC_RadioButtonYearly 4014

// "Daily"
#define IDC_RadioButtonDailyEveryDays 4100
#define IDC_SpinEditDailyDay 4101
// The up-down of the spin edit; the pattern handlers find the edit through the up-down's buddy.
#define IDC_UpDownDailyDay 4102
#define IDC_lblDailyDays 4103
#define IDC_RadioButtonDailyEveryWeekday 4104

// "Weekly"
#define IDC_RadioButtonWeeklyTask 4200
#define IDC_SpinEditWeeklyTaskInterval 4201
#define IDC_UpDownWeeklyTaskInterval 4202
#define IDC_lblWeeklyWeeksOn 4203
// The seven boxes must stay consecutive from Sunday, because AttachControls attaches them as 4211
// plus the day index.
#define IDC_CheckBoxWeeklySunday 4211
#define IDC_CheckBoxWeeklyMonday 4212
#define IDC_CheckBoxWeeklyTuesday 4213
#define IDC_CheckBoxWeeklyWednesday 4214
#define IDC_CheckBoxWeeklyThursday 4215
#define IDC_CheckBoxWeeklyFriday 4216
#define IDC_CheckBoxWeeklySaturday 4217

// "Monthly"
#define IDC_RadioButtonMonthlyDay 4300
#define IDC_SpinEditMonthlyDayNum1 4301
#define IDC_UpDownMonthlyDayNum1 4302
#define IDC_lblMonthlyOfEvery1 4303
#define IDC_SpinEditMonthlyMonth1 4304
#define IDC_UpDownMonthlyMonth1 4305
#define IDC_lblMonthlyMonths1 4306
#define IDC_RadioButtonMonthlyNth 4310
#define IDC_ComboBoxMonthlyInstance 4311
#define IDC_ComboBoxMonthlyWeekMask 4312
#define IDC_lblMonthlyOfEvery2 4313
#define IDC_SpinEditMonthlyMonth2 4314
#define IDC_UpDownMonthlyMonth2 4315
#define IDC_lblMonthlyMonths2 4316

// "Yearly"
#define IDC_RadioButtonYearlyEvery 4400
#define IDC_ComboBoxYearlyMonthNum1 4401
#define IDC_SpinEditYearlyDayNum 4402
#define IDC_UpDownYearlyDayNum 4403
#define IDC_RadioButtonYearlyNth 4410
#define IDC_ComboBoxYearlyWeekNum 4411
#define IDC_ComboBoxYearlyWeekMask 4412
#define IDC_lblYearlyOf 4413
#define IDC_ComboBoxYearlyMonthNum2 4414

// "Once"
#define IDC_DateTimePickerOnce 4500
// The Today button shares the once page's hundred, so it hides with that page.
#define IDC_btnGetToday 4501

// " Range of the recurrence "
#define IDC_GroupBoxRange 4600
#define IDC_lblStart 4601
#define IDC_DateTimePickerPatternStartDate 4602
#define IDC_RadioButtonNoEndDate 4603
#define IDC_RadioButtonEndDate 4604
#define IDC_DateTimePickerPatternEndDate 4605
