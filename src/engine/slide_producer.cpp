/*
 * Turns slide indices of the open show into draw containers and builds dialogs and transition
 * content slides. The constructor wires one slide host to the source's files, a shared video feed
 * set and the show's video clips, and copies the design options into the geometry input.
 * SetGeometry and SetDesignSize recompute the geometry under lock_, and ScaleSlide applies that
 * snapshot to each built slide. MakeContainer splits an index into a cycle and a slide number,
 * builds the slide through MakeSlide or falls back to EmptySlide, and adds the chosen transition.
 * Where errors are caught, EAbort is rethrown and other exceptions are logged.
 */
#include "engine/slide_producer.h"

#include <algorithm>

#include "config/ini.h"
#include "engine/slide_order.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "image/image_cache.h"
#include "image/pixel_format.h"
#include "model/null_drawer.h"
#include "video/video_feeds.h"

namespace kv {

namespace {

// Asked to prepare the slide's pictures, it decodes the levels the drawer will make
// textures of: the loader thread decodes, the engine thread only uploads.
class TDecodingDrawer : public TNullDrawer {
public:
    // Images with no store are skipped. Decoding happens here so that the engine thread only
    // uploads the result.
    void PrepareImage(TImage& image, const TImageDrawParams& params) override {
        if (!image.Store()) return;
        try {
            // A negative level in the draw parameters decodes level 0.
            image.GetMipLevel(std::max(params.level, 0), &PfA8R8G8B8());
        } catch (const EAbort&) {
            // EAbort passes through so that an aborted load is not mistaken for one bad picture.
            throw;
        } catch (const std::exception& e) {
            // One picture that cannot be decoded (damaged, or no room in the budget) does not
            // cost the slide: its texture stays transparent when drawn.
            LogMessage(std::string("Picture not prepared: ") + image.Name() + ": " + e.what());
        }
    }
};

}  // namespace

// The host and the video feeds each get their own Clone() of the file accessor, or null when the
// source has no files.
TSlideProducer::TSlideProducer(TRef<TKvlSource> source, TRef<TTiming> timing)
    : source_(std::move(source)), timing_(std::move(timing)), timeline_(source_) {
    const TShowOptions& o = source_->Options();
    TRef<TFileAccessor> files = source_->Files() ? source_->Files()->Clone() : nullptr;
    host_ = std::make_shared<TShowSlideHost>(std::move(files), o.path_to_buttons, source_->SlideCount());
    // Videos: one extractor per file, shared by the slides of this producer.
    auto videos = std::make_shared<TShowVideoFeeds>(source_->Files() ? source_->Files()->Clone() : nullptr);
    // The opener captures the shared feed set, so the extractors live as long as the host keeps
    // the opener.
    host_->SetVideoOpener([videos](const std::string& name, bool from_disk) { return videos->Open(name, from_disk); });
    host_->SetVideoClips(ReadShowVideoClips(source_->Project()));
    // Only the design side of the input is filled here; until SetGeometry or SetDesignSize runs,
    // geometry_ keeps its default value, and ScaleSlide applies that value.
    input_.design_width = o.design_width;
    input_.design_height = o.design_height;
    input_.fixed_size = o.fixed_size;
    input_.minor_version = o.minor_version;
    input_.has_ratio = o.has_ratio;
    input_.ratio = o.ratio;
}

// The vertical scale comes before the horizontal one in the parameters. The lock guards input_ and
// geometry_, which the loader thread reads through Geometry while slides are built.
void TSlideProducer::SetGeometry(int32_t width, int32_t height, int32_t fit, float scale_y, float scale_x) {
    std::lock_guard<std::mutex> guard(lock_);
    input_.drawing_width = width;
    input_.drawing_height = height;
    input_.fit = fit;
    input_.scale_x = scale_x;
    input_.scale_y = scale_y;
    geometry_ = ComputeSlideGeometry(input_);
    // Only the drawing geometry reaches the host's slide size; SetDesignSize does not update it.
    host_->SetSlideSize({double(geometry_.width), double(geometry_.height)});
}

TSlideGeometry TSlideProducer::Geometry() const {
    std::lock_guard<std::mutex> guard(lock_);
    // Returned by value, so a caller works on a consistent copy after the lock is released.
    return geometry_;
}

void TSlideProducer::SetDesignSize(int32_t width, int32_t height) {
    std::lock_guard<std::mutex> guard(lock_);
    input_.design_width = width;
    input_.design_height = height;
    geometry_ = ComputeSlideGeometry(input_);
}

TIndexRange TSlideProducer::IndexRangeAt(double t) {
    return cursor_.IndexRangeAt(timeline_, t);
}

void TSlideProducer::ScaleSlide(TKvlSlide& slide) const {
    const TSlideGeometry g = Geometry();
    slide.SetCentre({g.centre_x, g.centre_y});
    const TSizeD design = slide.DesignSize();
    // Scales are percent of the design size. For example, a geometry width of 1920 over a design
    // width of 1280 gives 150; a design size of 0 leaves 100.
    slide.SetScreenScale(design.w > 0 ? g.width * 100.0 / design.w : 100,
                         design.h > 0 ? g.height * 100.0 / design.h : 100);
}

TRef<TKvlSlide> TSlideProducer::EmptySlide(int32_t index, const TSlideTiming& timing) {
    TIniFile& project = source_->Project();
    auto empty = MakeRef<TIniSection>();
    auto slide = MakeRef<TKvlSlide>(host_.get(), 0);
    const TShowOptions& o = source_->Options();
    // An empty section with no [Times] gives a slide with only the [Main] background. The design
    // size is kept at least 1 by 1 so the scale division in ScaleSlide is taken.
    slide->Load(project.Section("Main"), *empty, nullptr, timing, index,
                {double(std::max(o.design_width, 1)), double(std::max(o.design_height, 1))});
    ScaleSlide(*slide);
    return slide;
}

TRef<TKvlSlide> TSlideProducer::MakeSlide(int32_t number, int32_t cycle) {
    const int32_t count = source_->SlideCount();
    // An empty show is an error here, not an empty slide.
    if (count <= 0) throw TCommonException("No Slides in Presentation");
    TIniFile& project = source_->Project();
    const TShowOptions& o = source_->Options();
    TIniSection* section =
        project.Section(TSlideRandomList::SectionName(o.project_file_path, count, number));
    if (!section) return nullptr;
    try {
        auto slide = MakeRef<TKvlSlide>(host_.get(), cycle);
        // The timing is looked up by slide number within a cycle, not by the absolute index.
        slide->Load(project.Section("Main"), *section, project.Section("Times"), source_->SlideTiming(number),
                    number, {double(o.design_width), double(o.design_height)});
        ScaleSlide(*slide);
        // The measuring pass, here on the loader thread rather than in the first frame, and
        // the pictures decoded at the sizes they will be drawn.
        slide->Prepare();
        TDecodingDrawer decoder;
        // Preload hands each picture to the decoding drawer, so decoding failures are logged per
        // picture and do not reach the catch below.
        slide->Preload(decoder);
        return slide;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // The log counts slides from 1.
        LogMessage("TSlideProducer: slide " + std::to_string(number + 1) + " not built: " + e.what());
        return nullptr;
    }
}

TRef<TSlideContainer> TSlideProducer::MakeContainer(int32_t index) {
    // A producer built without a timing object cannot make containers.
    if (!timing_) throw TCommonException("TSlideProducer.CurrentTiming not Assigned");
    const int32_t count = source_->SlideCount();
    TSlideSpan span = timeline_.Timing(index);
    LogMessage("....................................... " + std::to_string(index));
    // The index is compared to the slide count only when the show does not repeat; a repeating
    // show maps every index back into a cycle below.
    if (index >= count && !timeline_.Repeats()) {
        // After the last slide of a show that does not repeat: nothing more ever shows.
        span.start = span.end = span.visible_end = kFarFuture;
        span.effect = span.next_effect = 0;
        return MakeRef<TDrawContainer>(index, span, 0.0, EmptySlide(index, TSlideTiming{}), TTransitionChoice{},
                                       host_);
    }
    // Example: with 4 slides of a 60000 ms show, index 9 is cycle 2, offset 120000 and slide
    // number 1. Indices in the first cycle and negative indices get offset 0.
    const double cycle_offset = count > 0 && index >= count ? double(index / count) * source_->Duration() : 0;
    // The span stays in show time for the container, while the slide gets its times rebased into
    // its own cycle.
    const TSlideTiming timing{span.start - cycle_offset, span.end - cycle_offset, span.effect, span.next_effect,
                              span.visible_end - cycle_offset};
    TRef<TKvlSlide> slide;
    TTransitionChoice transition;
    // A negative index or a show with no slides skips building and falls through to an empty
    // slide.
    if (index >= 0 && count > 0) {
        slide = MakeSlide(index % count, index / count);
        try {
            // A transition that fails to resolve keeps the default choice; the slide is still
            // shown.
            transition = source_->ChooseTransition(index);
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            LogMessage("TSlideProducer: no transition for slide " + std::to_string(index) + ": " + e.what());
        }
    }
    // A slide that cannot be built shows as an empty one, so the cache still fills.
    if (!slide) slide = EmptySlide(index, timing);
    return MakeRef<TDrawContainer>(index, span, cycle_offset, std::move(slide), std::move(transition), host_);
}

int32_t TSlideProducer::SlideCount() const {
    return source_->SlideCount();
}

bool TSlideProducer::RoomToKeepAhead() const {
    const TImageCache& cache = TImageCache::Global();
    // Keep-ahead stops once the decoded pictures use more than half the cache budget.
    return cache.BudgetUsed() <= cache.Budget() / 2;
}

// Looks up the dialog section, builds the dialog with the dialog timing (index -1), scales it like
// a slide and sets its time to 0. The pause flag reads DialogPause with true as the default.
TRef<TKvlDialog> TSlideProducer::MakeDialog(const std::string& name) {
    TIniFile& project = source_->Project();
    TIniSection* section = nullptr;
    if (name == "help") {
        // The first "dialog_k_" marked help = 1; the numbers end at the first missing one.
        for (int32_t k = 1; k < 100000; ++k) {
            TIniSection* s = project.Section("dialog_" + std::to_string(k) + "_");
            if (!s) break;
            if (ReadIniText(s->FindKey("help")) == "1") {
                section = s;
                break;
            }
        }
    } else {
        TIniSection* main = project.Section("Main");
        // Without [Main] the count is 0, so the loop below never reads main. The count is clamped
        // to 0..100000.
        const int32_t dialogs = std::clamp(main ? ReadIniInteger(main->FindKey("opt_customdialogscount"), 0) : 0, 0, 100000);
        for (int32_t k = 1; k <= dialogs && !section; ++k)
            if (ReadIniText(main->FindKey("custom_dialog" + std::to_string(k)), "NotFound") == name)
                section = project.Section("dialog_" + std::to_string(k) + "_");
        // A name not listed among the custom dialogs is looked up as the section "dialog_" + name.
        if (!section) section = project.Section("dialog_" + name);
    }
    if (!section) return nullptr;
    const TShowOptions& o = source_->Options();
    auto dialog = MakeRef<TKvlDialog>(host_.get(), name, ReadIniFlag(section->FindKey("DialogPause"), true));
    dialog->Load(project.Section("Main"), *section, nullptr, source_->SlideTiming(-1), -1,
                 {double(o.design_width), double(o.design_height)});
    ScaleSlide(*dialog);
    dialog->SetTime(true, 0);
    return dialog;
}

TRef<TKvlSlide> TSlideProducer::MakeEffectSlide(TIniList& section) {
    // CustomEffTime defaults to 2000 ms; negative values become 0.
    const double duration = std::max(0, ReadIniInteger(section.FindKey("CustomEffTime"), 2000));
    TSizeD design;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The design size is read under the lock because SetDesignSize may change it; it is kept
        // at least 1 so ScaleSlide divides.
        design = {double(std::max(input_.design_width, 1)), double(std::max(input_.design_height, 1))};
    }
    auto slide = MakeRef<TKvlSlide>(host_.get(), 0);
    // The content slide runs from 0 to its duration with no transitions, and its visible end
    // equals its end.
    slide->Load(source_->Project().Section("Main"), section, nullptr, TSlideTiming{0, duration, 0, 0, duration}, -1,
                design);
    ScaleSlide(*slide);
    return slide;
}

}  // namespace kv
