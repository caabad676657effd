/*
 * Sets up the engine's slide loader thread. The producer is either built from the source and
 * timing or passed in, and the show parameters are derived from the options and screen size.
 * Shadow work in the background is switched on for as long as slides play.
 */
#include "engine/show_loader.h"

#include <algorithm>

#include "engine/engine_codes.h"

namespace kv {

TKvlSlideLoader::TKvlSlideLoader(TRef<TKvlSource> source, TRef<TTiming> timing, int32_t capacity,
                                 int32_t screen_width, int32_t screen_height)
    : TKvlSlideLoader(MakeRef<TSlideProducer>(source, timing), source->Options(), timing, capacity, screen_width,
                      screen_height) {}

TKvlSlideLoader::TKvlSlideLoader(TRef<TSlideProducer> producer, const TShowOptions& options, TRef<TTiming> timing,
                                 int32_t capacity, int32_t screen_width, int32_t screen_height)
    : TSlideLoaderThread(producer, std::move(timing), capacity),
      producer_(std::move(producer)),
      params_(TSlideShowParams::FromOptions(options, screen_width, screen_height)) {
    // While slides play, shadows that change are made off the engine's thread.
    producer_->Host().SetBackgroundWork(true);
}

void TKvlSlideLoader::SetDrawingSize(int32_t width, int32_t height, int32_t fit) {
    // Each side is held to at least 10 pixels, so a zero or negative size still gives the producer
    // a 10 x 10 geometry.
    drawing_w_ = std::max(width, 10);
    drawing_h_ = std::max(height, 10);
    producer_->SetGeometry(drawing_w_, drawing_h_, fit, 100, 100);
}

}  // namespace kv
