#pragma once
// The 20-slot request ring between the main thread (the only producer) and
// the worker thread (the only consumer). Empty when both indices are equal,
// so at most 19 requests are pending; a full ring refuses a new request
// instead of overwriting one that is still waiting.

#include "link/transaction.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <optional>

namespace qv {

// How a request is tried. The default: the engine's repeats and waits.
// A single try with its own wait serves the device search, which must not
// linger on a port where nothing answers; it may go out while traffic is held,
// since holding traffic is what keeps the polls away from it.
struct TryPolicy {
    int wait_ms = 0;        // > 0: wait this long for the answer instead of the engine's wait
    bool once = false;      // no repeats
    bool while_held = false;
    int repeats = -1;       // >= 0: sent again at most this often
};

struct Request {
    QByteArray bytes; // kind letter followed by the frame without CRC
    int tag = 0;      // catalogue code for "G", record number for "Y"
    bool secret = false; // a password: its data bytes are never logged
    RequestContext context;
    RequestId id = 0;
    TryPolicy tries;
    char kind() const { return bytes.isEmpty() ? '\0' : bytes.at(0); }
    QByteArray frame() const { return bytes.mid(1); }
};

class RequestRing {
public:
    static constexpr int kSlots = 20;

    // Producer side.
    bool push(Request r)
    {
        const int w = write_.load(std::memory_order_relaxed);
        const int next = (w + 1) % kSlots;
        if (next == read_.load(std::memory_order_acquire))
            return false;
        // Deep copies: no byte buffer is shared between the two threads.
        slots_[size_t(w)] = Request {QByteArray(r.bytes.constData(), r.bytes.size()), r.tag, r.secret, r.context, r.id, r.tries};
        write_.store(next, std::memory_order_release); // publish after the slot is stored
        return true;
    }

    // Consumer side: the request at the head, left in place until pop().
    std::optional<Request> peek() const
    {
        const int r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire))
            return std::nullopt;
        const Request& s = slots_[size_t(r)];
        return Request {QByteArray(s.bytes.constData(), s.bytes.size()), s.tag, s.secret, s.context, s.id, s.tries};
    }
    void pop()
    {
        const int r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire))
            return;
        slots_[size_t(r)] = Request {};
        read_.store((r + 1) % kSlots, std::memory_order_release);
    }
    // Consumer side: drop everything pending (the worker empties the queue when it ends).
    void drain()
    {
        while (!empty())
            pop();
    }

    bool empty() const { return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire); }
    int pending() const
    {
        return (write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire) + kSlots) % kSlots;
    }

private:
    std::array<Request, kSlots> slots_ {};
    std::atomic<int> read_{0};
    std::atomic<int> write_{0};
};

} // namespace qv
