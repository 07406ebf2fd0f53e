/*
 * Holds at most one GL sync object: Start replaces it, and Passed drops it once a wait ends other
 * than by timeout.
 */
#include "render/gl/driver_fence.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

namespace ts {

DriverFence::~DriverFence() { Clear(); }

void DriverFence::Start() {
    Clear();
    sync_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Passed waits without a flush flag, so an unflushed fence might never signal.
    glFlush();
}

bool DriverFence::Passed(std::chrono::microseconds timeout) {
    if (sync_ == nullptr) return true;
    const auto ns = static_cast<GLuint64>(std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count());
    const GLenum result = glClientWaitSync(static_cast<GLsync>(sync_), 0, ns);
    if (result == GL_TIMEOUT_EXPIRED) return false;
    Clear();  // passed, or the wait failed: nothing more to wait for
    return true;
}

void DriverFence::Clear() {
    if (sync_ != nullptr) glDeleteSync(static_cast<GLsync>(sync_));
    // Null makes a repeated Clear harmless.
    sync_ = nullptr;
}

}  // namespace ts
