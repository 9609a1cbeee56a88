/*
 * Supplies the platform-independent parts of the OS seam: Current prefers the pointer set by
 * Install over System(), and Install counts each swap. WakeSignal keeps one pending wake behind
 * its mutex. The Os defaults fall back on the plain calls.
 */
#include "platform/Os.h"

#include <atomic>
#include <chrono>

namespace os {

namespace {
// Loaded with acquire against Install's release store, so a thread that sees a replacement also
// sees it constructed.
std::atomic<Os*> g_installed{nullptr};
std::atomic<std::uint64_t> g_installCount{0};
}  // namespace

Os& Current() {
    Os* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : System();
}

void WakeSignal::Wake() {
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = true;
        m_changed.notify_all();
        // The hook is copied under the lock but called after it is released, so a hook that calls
        // back into this signal can't deadlock.
        notify = m_notify;
    }
    if (notify) notify();
}

bool WakeSignal::Pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending;
}

bool WakeSignal::Consume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool pending = m_pending;
    m_pending = false;
    return pending;
}

bool WakeSignal::WaitFor(unsigned ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool woken =
        m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_pending; });
    // Takes the wake; on a timeout it was already false, since the lock is held from the last
    // check.
    m_pending = false;
    return woken;
}

void WakeSignal::SetNotify(std::function<void()> notify) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notify = std::move(notify);
}

void Os::SleepUnlessWoken(unsigned ms, WakeSignal& signal) {
    signal.WaitFor(ms);
}

bool Os::SendCopyDataWithin(WindowHandle target, std::uintptr_t dwData, const void* data,
                            std::uint32_t cbData, unsigned /*timeoutMs*/, std::uintptr_t* answer) {
    // The plain send has no answer to give, so 0 stands; timeoutMs is not applied.
    if (answer) *answer = 0;
    return SendCopyData(target, dwData, data, cbData);
}

bool Os::StartThread(void (*entry)(void*), void* context, std::size_t stackSize) {
    return System().StartThread(entry, context, stackSize);
}

void Install(Os* replacement) {
    g_installed.store(replacement, std::memory_order_release);
    g_installCount.fetch_add(1);
}

std::uint64_t InstallCount() {
    return g_installCount.load();
}

}  // namespace os
