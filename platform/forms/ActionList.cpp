/*
 * Keeps the list's actions as heap-owned objects in the order they were added, and finds them by
 * command id or by name with a linear scan that returns the first match. The same action data
 * feeds three Win32 surfaces: menus built or refreshed from the actions, an accelerator table
 * built from their shortcuts, and bound tool bars. Update runs OnUpdate first and then copies each
 * action's enabled state onto the tool-bar buttons with the same id. Menu captions are the
 * action's caption, followed by a tab and the shortcut text when there is one.
 */
#include "platform/forms/ActionList.h"

#include <commctrl.h>

namespace forms {

// Modifier prefixes always come in the order Ctrl, Shift, Alt, and then the key is named. For
// example, FCONTROL|FSHIFT with Key 'S' gives "Ctrl+Shift+S". Key 0 gives "" whatever the
// modifiers are.
std::string TShortCut::Text() const {
    if (Key == 0) return {};
    std::string text;
    if (Modifiers & FCONTROL) text += "Ctrl+";
    if (Modifiers & FSHIFT) text += "Shift+";
    if (Modifiers & FALT) text += "Alt+";
    switch (Key) {
        case VK_DELETE:
            return text + "Del";
        case VK_INSERT:
            return text + "Ins";
        case VK_RETURN:
            return text + "Enter";
        case VK_ESCAPE:
            return text + "Esc";
        default:
            break;
    }
    // F1 to F12 are consecutive virtual keys, so the offset from VK_F1 plus one is the number:
    // VK_F5 gives "F5".
    if (Key >= VK_F1 && Key <= VK_F12) return text + "F" + std::to_string(Key - VK_F1 + 1);
    // The virtual keys of digits and letters equal their uppercase ASCII codes, so the key itself
    // serves as the character.
    if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z'))
        return text + static_cast<char>(Key);
    // Any other key shows as '#' and its decimal code; VK_TAB (9) gives "#9".
    return text + "#" + std::to_string(Key);
}

bool TAction::Execute() {
    if (!Enabled || !OnExecute) return false;
    OnExecute(*this);
    return true;
}

// Ids are not checked for duplicates, so Find and ExecuteCommand reach the earliest action added
// with an id. The returned reference stays valid while the list lives, because vector growth moves
// only the unique_ptrs.
TAction& TActionList::Add(int Id, const std::string& Name, const std::string& Caption,
                          const std::string& Hint, TShortCut ShortCut,
                          const std::string& Category) {
    auto action = std::make_unique<TAction>();
    action->Id = Id;
    action->Name = Name;
    action->Caption = Caption;
    action->Hint = Hint;
    action->ShortCut = ShortCut;
    action->Category = Category;
    m_actions.push_back(std::move(action));
    return *m_actions.back();
}

TAction* TActionList::Find(int Id) {
    for (auto& action : m_actions)
        if (action->Id == Id) return action.get();
    return nullptr;
}

TAction* TActionList::FindByName(const std::string& Name) {
    for (auto& action : m_actions)
        if (action->Name == Name) return action.get();
    return nullptr;
}

// OnUpdate runs first, so the tool bars receive the states it has just set. Destroyed tool-bar
// handles are skipped but stay in m_toolBars.
void TActionList::Update() {
    if (OnUpdate) OnUpdate();
    for (HWND toolBar : m_toolBars) {
        if (!::IsWindow(toolBar)) continue;
        for (auto& action : m_actions) {
            LRESULT state = ::SendMessageA(toolBar, TB_GETSTATE, action->Id, 0);
            if (state == -1) continue;  // no button of this action
            bool enabled = (state & TBSTATE_ENABLED) != 0;
            // TB_ENABLEBUTTON is sent only when the button's state differs from the action's, so
            // buttons that already match get no message.
            if (enabled != action->Enabled)
                ::SendMessageA(toolBar, TB_ENABLEBUTTON, action->Id, MAKELONG(action->Enabled, 0));
        }
    }
}

// The result is true for any known id, even when the action was disabled or had no OnExecute and
// so nothing ran.
bool TActionList::ExecuteCommand(int Id) {
    TAction* action = Find(Id);
    if (!action) return false;
    action->Execute();
    return true;
}

// fVirt combines FVIRTKEY with the shortcut's FCONTROL/FSHIFT/FALT bits, and cmd is the id cut to
// a WORD. When no action has a shortcut, the result is nullptr, not an empty table.
HACCEL TActionList::CreateAccelerators() const {
    std::vector<ACCEL> table;
    for (auto& action : m_actions) {
        if (action->ShortCut.Key == 0) continue;
        ACCEL accel{};
        accel.fVirt = static_cast<BYTE>(FVIRTKEY | action->ShortCut.Modifiers);
        accel.key = action->ShortCut.Key;
        accel.cmd = static_cast<WORD>(action->Id);
        table.push_back(accel);
    }
    if (table.empty()) return nullptr;
    return ::CreateAcceleratorTableA(table.data(), static_cast<int>(table.size()));
}

std::string TActionList::MenuText(const TAction& Action) const {
    std::string shortcut = Action.ShortCut.Text();
    return shortcut.empty() ? Action.Caption : Action.Caption + "\t" + shortcut;
}

void TActionList::AppendItems(HMENU Menu, const std::vector<int>& Ids) const {
    for (int id : Ids) {
        // Id 0 appends a separator. Ids that belong to no action are skipped without any item.
        if (id == 0) {
            ::AppendMenuA(Menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        for (auto& action : m_actions) {
            if (action->Id != id) continue;
            ::AppendMenuA(Menu, MF_STRING, static_cast<UINT_PTR>(id), MenuText(*action).c_str());
            break;
        }
    }
}

// Recurses into every popup. A plain item is matched by its command id and updated by position:
// enabled or grayed, checked or unchecked, and its caption rewritten with the shortcut.
void TActionList::ApplyToMenu(HMENU Menu) const {
    int count = ::GetMenuItemCount(Menu);
    for (int i = 0; i < count; ++i) {
        HMENU sub = ::GetSubMenu(Menu, i);
        if (sub) {
            ApplyToMenu(sub);
            continue;
        }
        UINT id = ::GetMenuItemID(Menu, i);
        for (auto& action : m_actions) {
            if (static_cast<UINT>(action->Id) != id) continue;
            ::EnableMenuItem(Menu, i, MF_BYPOSITION | (action->Enabled ? MF_ENABLED : MF_GRAYED));
            ::CheckMenuItem(Menu, i, MF_BYPOSITION | (action->Checked ? MF_CHECKED : MF_UNCHECKED));
            std::string text = MenuText(*action);
            MENUITEMINFOA info{};
            info.cbSize = sizeof(info);
            info.fMask = MIIM_STRING;
            // dwTypeData is a non-const char*, hence the pointer into the local string rather than
            // c_str().
            info.dwTypeData = &text[0];
            ::SetMenuItemInfoA(Menu, static_cast<UINT>(i), TRUE, &info);
            break;
        }
    }
}

// Handles are appended without a duplicate check, so a tool bar bound twice is updated twice.
void TActionList::BindToolBar(HWND ToolBar) {
    m_toolBars.push_back(ToolBar);
}

}  // namespace forms
