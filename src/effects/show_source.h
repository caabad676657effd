#pragma once
// Opening a show's source: the model's TKvlSource with the effect manager of its project as
// its transition catalog. The engine and the tools open shows through these, never by
// constructing TKvlSource themselves.

#include <string>

#include "foundation/ref_ptr.h"
#include "model/kvl_source.h"

namespace kv {

class TFileAccessor;
class TIniFile;
class TKvlShowLocator;

// The source of a project; program_path decides screen-saver mode (".scr"). Raises the open
// errors of TKvlSource ("Incorrect time").
TRef<TKvlSource> OpenKvlSource(TRef<TFileAccessor> files, TRef<TIniFile> project,
                               const std::string& program_path);
// The source of a located show, on the show's own clone of the locator's file accessor,
// for the running program.
TRef<TKvlSource> OpenKvlSource(TKvlShowLocator& locator);

}  // namespace kv
