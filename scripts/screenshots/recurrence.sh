# The event editor's recurrence page, one picture per pattern page, shown by its Windows test in a
# plain window titled "Recurrence page".
for pattern in Daily Weekly Monthly Yearly Once; do
    export VESPERON_SHOT_PATTERN=$pattern
    desktop "$WIN_BUILD/tests/recurrencepage_test.exe" --gtest_also_run_disabled_tests \
        --gtest_filter=RecurrencePageWin32.DISABLED_ShowForScreenshot
    wait_window "Recurrence page" 60 >/dev/null
    shoot "recurrence-$(echo "$pattern" | tr 'A-Z' 'a-z')"
    finish
done
unset VESPERON_SHOT_PATTERN
