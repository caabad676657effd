/*
 * Builds a show's TKvlSource: one overload pairs the project with a new TKVLEffectManager made
 * from it, the other takes a clone of a locator's accessor, its project and the running program's
 * path.
 */
#include "effects/show_source.h"

#include "config/ini.h"
#include "effects/effect_manager.h"
#include "foundation/exceptions.h"
#include "foundation/process.h"
#include "package/container_format.h"
#include "package/show_locator.h"

namespace kv {

TRef<TKvlSource> OpenKvlSource(TRef<TFileAccessor> files, TRef<TIniFile> project,
                               const std::string& program_path) {
    // The manager reads the design size itself (defaults 1920 x 1080).
    auto manager = MakeRef<TKVLEffectManager>(project);
    return MakeRef<TKvlSource>(std::move(files), std::move(project), std::move(manager), program_path);
}

TRef<TKvlSource> OpenKvlSource(TKvlShowLocator& locator) {
    // A locator without a project raises the load error before anything is cloned.
    if (!locator.Project()) throw TCommonException(std::string(kErrCantLoadShow));
    return OpenKvlSource(locator.Accessor()->Clone(), TRef<TIniFile>::Share(locator.Project()),
                         ProgramPath());
}

}  // namespace kv
