/*
 * Builds popup menus from command rows, routes a chosen command only to the handler that built the
 * menu, keeps a host and its current handler pointing at each other, and holds the help viewer.
 * Host and handler clear each other's pointers on release, re-registration or destruction.
 */
#include "core/parameters/context_menu.h"

#include "platform/view_interfaces.h"

namespace {
IHelpViewer* g_helpViewer = nullptr;
}

void ContextMenu::Add(CommandPane pane, int commandId) {
    const CommandRow* row = FindPaneCommand(pane, static_cast<unsigned>(commandId));
    items.push_back({commandId, row ? row->text : "", pane});
}

bool ContextMenu::Contains(int commandId) const {
    // Id 0 marks a separator, so it never counts as a listed command.
    for (const ContextMenuItem& item : items)
        if (item.commandId == commandId && commandId != 0) return true;
    return false;
}

MenuCommandState ContextMenu::QueryState(int commandId) const {
    MenuCommandState state;
    if (handler) handler->OnMenuCommand(commandId, kMenuUpdate, &state, nullptr);
    return state;
}

int ContextMenu::Run(int commandId) const {
    if (!handler || !Contains(commandId)) return 0;
    return handler->OnMenuCommand(commandId, kMenuRun, nullptr, nullptr);
}

NQContextMenuHost::~NQContextMenuHost() {
    ReleaseHandler();
}

void NQContextMenuHost::ReleaseHandler() {
    if (m_pCurrent) m_pCurrent->m_pHost = nullptr;
    m_pCurrent = nullptr;
}

NQContextMenuHandler::~NQContextMenuHandler() {
    if (m_pHost && m_pHost->m_pCurrent == this) m_pHost->m_pCurrent = nullptr;
    m_pHost = nullptr;
}

void NQContextMenuHandler::GetContextMenu(ContextMenu& menu) {
    menu.handler = this;
    menu.items.clear();
}

void NQContextMenuHandler::RegisterWith(NQContextMenuHost* host) {
    if (!host) return;
    // The handler this host drops and the host this handler leaves are both unlinked before the
    // new pair is linked.
    if (host->m_pCurrent && host->m_pCurrent != this) host->m_pCurrent->m_pHost = nullptr;
    if (m_pHost && m_pHost != host && m_pHost->m_pCurrent == this) m_pHost->m_pCurrent = nullptr;
    host->m_pCurrent = this;
    m_pHost = host;
}

void SetHelpViewer(IHelpViewer* viewer) {
    g_helpViewer = viewer;
}
IHelpViewer* GetHelpViewer() {
    return g_helpViewer;
}

int NQHelpContext::Show() const {
    // Without a help viewer the topic still counts as shown.
    if (helpId == 0) return 0;
    if (g_helpViewer) g_helpViewer->OpenHelpTopic(helpId);
    return 1;
}
