#pragma once
// TKvlShowLocator: turns a path into an opened show: the file accessor for the show's
// files, the parsed project, and (through the model) the show source.
//
//   std::string error;
//   TRef<TKvlShowLocator> show = TKvlShowLocator::OpenShow(path, error);
//   if (!show) ... error, or kErrCantLoadShow when it is empty ...
//   TIniFile* project = show->Project();          // "Project.kvl", parsed
//   TRef<TFileAccessor> files = show->Accessor()->Clone();
//   TRef<TStream> s = files->OpenStream("Pictures\\Beach.jpg");

#include <functional>
#include <string>
#include <vector>

#include "foundation/ref_ptr.h"
#include "package/file_accessor.h"

namespace kv {

class TIniFile;
class TIniSection;
class TPathModifierList;

// The lines of a project section as written: "name=value" for keys, the text of text
// lines (the quoted lines of "RotationState" are such lines). For "FileMap" and
// "RotationState".
std::vector<std::string> SectionLines(const TIniSection& section);
// The path modifiers of a project's "PathModifiers" section: Count, then Env<i>, Path<i>
// and Def<i> for each item (no more items than the section has keys).
TPathModifierList PathModifiersFromSection(const TIniSection& section);

class TKvlShowLocator : public TRefObject {
public:
    // Opens the project through the accessor and parses it; when the accessor's source is
    // a mapped source (loose files or a container), hands it the project's "FileMap" and
    // "RotationState".
    TKvlShowLocator(TRef<TFileAccessor> accessor, std::string project_name);

    // A container (".kvshow", a player with a show appended). Null with the error text:
    // "Slideshow File not Found", "Slide-show File Modified", "Slide-show File Damaged",
    // "Executable SlideShow Open Error" (no readable "Project.kvl"), or empty (no container).
    static TRef<TKvlShowLocator> OpenContainer(const std::string& path, std::string& error);
    // A loose project file; installs its "PathModifiers". Null when it has no readable
    // project (error "Slideshow File not Found").
    static TRef<TKvlShowLocator> OpenProjectFile(const std::string& path);
    // Either of the two: a path ending in ".kvl" is a loose project, anything else a
    // container.
    static TRef<TKvlShowLocator> OpenShow(const std::string& path, std::string& error);

    TFileAccessor* Accessor() const { return accessor_.get(); }
    // The parsed project, or null when it could not be read.
    TIniFile* Project() const { return project_.get(); }
    const std::string& ProjectFileName() const { return project_name_; }
    // "KvlVersion" of the project's section "Main".
    const std::string& KvlVersion() const { return kvl_version_; }
    bool FromContainer() const { return from_container_; }

    // The main window's path alias: opening a path equal to the alias (without regard to
    // case) opens real_path as a project file instead. An empty real path turns it off.
    static void SetPathAlias(std::string alias, std::string real_path);
    // The alias pair as last set (both empty when none was).
    struct TPathAlias {
        std::string alias;
        std::string real_path;
    };
    static TPathAlias PathAlias();
    // Colour-management set-up, run on every successful open (installed by the colour
    // part; nothing happens without it).
    using ColorSetup = std::function<void(TKvlShowLocator& locator)>;
    static void SetColorManagementSetup(ColorSetup setup);

protected:
    void Dispose() override;

private:
    static TRef<TKvlShowLocator> Finish(TRef<TKvlShowLocator> locator);

    TRef<TFileAccessor> accessor_;
    TRef<TIniFile> project_;
    std::string project_name_;
    std::string kvl_version_;
    bool from_container_ = false;
};

}  // namespace kv
