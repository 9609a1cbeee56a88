#pragma once
// Actions: the one place where a command's caption, shortcut, hint, category, tag and enabled
// state live. Menus, tool-bar buttons and the accelerator table only point at actions (by the
// action's command id); the action list's update handler runs when the message loop falls idle,
// and the states it sets reach the menus when they open and the tool bars at once.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace forms {

struct TShortCut {
    BYTE Modifiers = 0;  // FCONTROL, FALT, FSHIFT
    WORD Key = 0;        // a virtual key; 0 for none
    // "Ctrl+N", "Del", "" for none.
    std::string Text() const;
};

class TAction {
  public:
    int Id = 0;  // the command id of WM_COMMAND
    std::string Name;
    std::string Caption;
    TShortCut ShortCut;
    std::string Hint;
    std::string Category;
    int Tag = 0;
    int ImageIndex = -1;  // in the tool bar's image list
    bool Enabled = true;
    bool Checked = false;
    std::function<void(TAction& Sender)> OnExecute;

    // Runs OnExecute when the action is enabled and has one; true when it ran.
    bool Execute();
};

class TActionList {
  public:
    TAction& Add(int Id, const std::string& Name, const std::string& Caption,
                 const std::string& Hint, TShortCut ShortCut = {},
                 const std::string& Category = {});
    TAction* Find(int Id);
    TAction* FindByName(const std::string& Name);
    const std::vector<std::unique_ptr<TAction>>& Actions() const { return m_actions; }

    // The update handler of the list (run by Update).
    std::function<void()> OnUpdate;
    // Runs OnUpdate, then shows the actions' states on the bound tool bars.
    void Update();

    // Runs the action of a WM_COMMAND id; true when the id belongs to an action.
    bool ExecuteCommand(int Id);

    // An accelerator table of every action with a shortcut (the caller destroys it).
    HACCEL CreateAccelerators() const;

    // Menus. Items: an action id, 0 for a separator. The caption shows the shortcut after a tab.
    void AppendItems(HMENU Menu, const std::vector<int>& Ids) const;
    // Enables, checks and captions the items of Menu (and its submenus) from their actions; call
    // it from WM_INITMENUPOPUP.
    void ApplyToMenu(HMENU Menu) const;

    // Tool bars whose buttons carry action ids follow the actions' enabled state.
    void BindToolBar(HWND ToolBar);

  private:
    std::string MenuText(const TAction& Action) const;
    std::vector<std::unique_ptr<TAction>> m_actions;
    std::vector<HWND> m_toolBars;
};

}  // namespace forms
