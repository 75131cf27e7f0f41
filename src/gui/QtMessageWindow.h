#pragma once
// The window side of the run's messages: a message posted from any thread becomes a Qt event of the
// same type number, delivered on the GUI thread to the handler the window gives.

#include "platform/Messages.h"

#include <QEvent>
#include <QObject>

#include <functional>

namespace kestrin::gui {

// One posted message. An error record travels with its message and is freed with the event unless
// the handler took it, so messages dropped at shutdown leak nothing.
class RunMessageEvent : public QEvent {
public:
    RunMessageEvent(uint32_t Msg, uintptr_t WParam, intptr_t LParam);
    ~RunMessageEvent() override;

    uint32_t Msg() const { return static_cast<uint32_t>(type()); }
    uintptr_t WParam() const { return wParam_; }
    intptr_t LParam() const { return lParam_; }
    // The handler now owns what the message carries.
    void Take() { taken_ = true; }

private:
    uintptr_t wParam_;
    intptr_t lParam_;
    bool taken_ = false;
};

class QtMessageWindow : public QObject, public platform::MessageWindow {
public:
    using Handler = std::function<void(uint32_t Msg, uintptr_t WParam, intptr_t LParam)>;

    explicit QtMessageWindow(Handler OnMessage, QObject* Parent = nullptr);
    void PostMessage(uint32_t Msg, uintptr_t WParam, intptr_t LParam) override;

protected:
    bool event(QEvent* Event) override;

private:
    Handler onMessage_;
};

} // namespace kestrin::gui
