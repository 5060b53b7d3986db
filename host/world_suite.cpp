/*
 * Builds one shared table of world callbacks and provides it to each Host given to
 * InstallWorldSuite. The pixel-format query runs through the callback guard, looks up the world's
 * depth and converts that to a format code. Misuse is noted on the current command's context when
 * there is one.
 */
#include "world_suite.h"

#include "callback_guard.h"
#include "command_context.h"
#include "host.h"
#include "render_control.h"
#include "unserved.h"
#include "world.h"

namespace vexa::host {
namespace {

PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* pixel_format) {
    CommandContext* context = CommandContext::Current();
    if (world == nullptr || pixel_format == nullptr) {
        if (context != nullptr) context->NoteProblem("PF_GetPixelFormat without a world");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Null arguments are rejected first, so a forced failure does not hide them.
    if (context != nullptr && RenderControlOf(context->host()).failPixelFormat.load()) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    PixelDepth depth;
    if (!DepthOfWorld(*world, &depth)) {
        if (context != nullptr) {
            context->NoteProblem("PF_GetPixelFormat of a world this host did not make");
        }
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *pixel_format = PixelFormatOf(depth);
    return PF_Err_NONE;
}

// The effect only asks what a world holds; it makes no worlds of its own.
PF_WorldSuite2 MakeWorldSuite() {
    PF_WorldSuite2 suite{};
    FillUnserved<kPFWorldSuite, PF_Err_INVALID_CALLBACK>(suite.PF_NewWorld, suite.PF_DisposeWorld);
    suite.PF_GetPixelFormat = &Guarded<&GetPixelFormat>::Call;
    return suite;
}

}  // namespace

const PF_WorldSuite2* WorldSuite() {
    // Built once, on the first call; the address stays valid for later callers.
    static const PF_WorldSuite2 suite = MakeWorldSuite();
    return &suite;
}

void InstallWorldSuite(Host& host) {
    host.suites().Provide(kPFWorldSuite, kPFWorldSuiteVersion2, WorldSuite());
}

}  // namespace vexa::host
