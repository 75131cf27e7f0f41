/*
 * Queues run messages as Qt events for this object's thread, where event unpacks them and calls
 * the handler.
 */
#include "gui/QtMessageWindow.h"

#include "decompiler/unitSmaliDeCompiler.h"

#include <QCoreApplication>

namespace kestrin::gui {

namespace {

bool IsRunMessage(int Type) {
    return Type == static_cast<int>(WM_DECOMP_ERROR) || Type == static_cast<int>(WM_DECOMP_FINISHED) ||
           Type == static_cast<int>(WM_ENUM_FINISHED);
}

} // namespace

RunMessageEvent::RunMessageEvent(uint32_t Msg, uintptr_t WParam, intptr_t LParam)
    : QEvent(static_cast<QEvent::Type>(Msg)), wParam_(WParam), lParam_(LParam) {}

RunMessageEvent::~RunMessageEvent() {
    // Only an error message carries a record to free, in its WParam.
    if (!taken_ && Msg() == WM_DECOMP_ERROR && wParam_)
        reinterpret_cast<TDeCompErr*>(wParam_)->Destroy();
}

QtMessageWindow::QtMessageWindow(Handler OnMessage, QObject* Parent)
    : QObject(Parent), onMessage_(std::move(OnMessage)) {}

void QtMessageWindow::PostMessage(uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
    // Thread-safe: Qt queues the event for this object's thread and takes ownership of it.
    QCoreApplication::postEvent(this, new RunMessageEvent(Msg, WParam, LParam));
}

bool QtMessageWindow::event(QEvent* Event) {
    // The type number is all that vouches for the cast below, so other events must leave here.
    if (!IsRunMessage(Event->type()))
        return QObject::event(Event);
    auto* message = static_cast<RunMessageEvent*>(Event);
    // Taken before the call, so a handler that destroys the record does not have it destroyed
    // again with the event.
    message->Take();
    onMessage_(message->Msg(), message->WParam(), message->LParam());
    return true;
}

} // namespace kestrin::gui
