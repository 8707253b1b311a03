#pragma once
// Owning handle for a POSIX file descriptor (sockets, serial lines, pty masters, pipes).
#include <cstddef>
#include <memory>
#include <unistd.h>

namespace vts::anviz {

struct TCierreDescriptor {
    // unique_ptr needs a NullablePointer; this one wraps the descriptor and treats -1 as null.
    struct pointer {
        int fd = -1;
        pointer() = default;
        pointer(std::nullptr_t) {}
        explicit pointer(int f) : fd(f) {}
        explicit operator bool() const { return fd >= 0; }
        friend bool operator==(pointer a, pointer b) { return a.fd == b.fd; }
        friend bool operator==(pointer a, std::nullptr_t) { return a.fd < 0; }
    };
    void operator()(pointer p) const {
        if (p.fd >= 0) ::close(p.fd);
    }
};

using TDescriptor = std::unique_ptr<int, TCierreDescriptor>;

inline TDescriptor AdoptarDescriptor(int fd) {
    return TDescriptor(fd >= 0 ? TCierreDescriptor::pointer(fd) : TCierreDescriptor::pointer());
}
inline int Fd(const TDescriptor& d) {
    return d.get().fd;
}

} // namespace vts::anviz
