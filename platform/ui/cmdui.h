// The state of one command while the targets of the routing chain decide it (CCmdUI), the interface
// of a command target, and the routing chain: active view, its document, frame, application.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <concepts>
#include <optional>

class QAction;

class CCmdUI
{
public:
    explicit CCmdUI(unsigned int nID) : m_nID(nID) {}

    void Enable(bool bOn = true) { m_enabled = bOn; }
    // 0 clear, 1 checked, 2 indeterminate (shown as checked).
    void SetCheck(int nCheck = 1) { m_check = nCheck; }
    // A radio mark; shown as a check mark.
    void SetRadio(bool bOn = true) { m_check = bOn ? 1 : 0; }
    void SetText(const QString& text) { m_text = text; }

    // What the handlers decided; unset values stay as they are.
    std::optional<bool> Enabled() const { return m_enabled; }
    std::optional<int> Check() const { return m_check; }
    std::optional<QString> Text() const { return m_text; }

    // Gives the action the decided state, touching only what differs; returns the number of changes.
    int Apply(QAction& action) const;

    unsigned int m_nID;

private:
    std::optional<bool> m_enabled;
    std::optional<int> m_check;
    std::optional<QString> m_text;
};

class ICmdTarget
{
public:
    virtual ~ICmdTarget() = default;
    // Runs command nID when this target handles it; false passes it on along the route.
    virtual bool OnCmdMsg(unsigned int nID) = 0;
    // Whether OnCmdMsg would run nID, without running it. A command that no target of the chain
    // handles is disabled whatever the gate says, so every command OnCmdMsg runs belongs here.
    virtual bool HasCmdHandler(unsigned int nID)
    {
        Q_UNUSED(nID);
        return false;
    }
    // Decides the state of command ui.m_nID when this target handles it; false passes it on. A target
    // that handles it without calling Enable leaves the enabled state to the command gate.
    virtual bool OnUpdateCmdUI(CCmdUI& ui)
    {
        Q_UNUSED(ui);
        return false;
    }
};

// The places of the routing chain, in the order in which a command is offered to them.
enum class CmdRoute
{
    View,
    Document,
    Frame,
    Application,
};

template <class T>
concept CmdTargetObject = std::derived_from<T, QObject> && std::derived_from<T, ICmdTarget>;

class CCmdRouter
{
public:
    // Puts a target in a place of the chain (nullptr empties it). The target is not owned; a target
    // that is destroyed leaves its place empty.
    template <CmdTargetObject T> void SetTarget(CmdRoute route, T* target)
    {
        Slot& slot = m_slots.at(static_cast<std::size_t>(route));
        slot.guard = target;
        slot.target = target;
    }
    void ClearTarget(CmdRoute route) { m_slots.at(static_cast<std::size_t>(route)) = {}; }
    // The frame calls this whenever its active view changes.
    template <CmdTargetObject V, CmdTargetObject D> void SetActiveView(V* view, D* document)
    {
        SetTarget(CmdRoute::View, view);
        SetTarget(CmdRoute::Document, document);
    }

    // The live targets in routing order.
    QList<ICmdTarget*> Chain() const;
    // Offers command nID along the chain; true when a target ran it.
    bool RouteCommand(unsigned int nID) const;
    // Offers the state of ui.m_nID along the chain; true when a target decided it.
    bool RouteUpdate(CCmdUI& ui) const;
    // Whether a target of the chain has a handler for nID.
    bool HasHandler(unsigned int nID) const;

private:
    struct Slot
    {
        QPointer<QObject> guard;
        ICmdTarget* target = nullptr;
    };
    std::array<Slot, 4> m_slots{};
};
