#pragma once
// TKvlSlideLoader: the loader thread of an open show with its producer, and the window the
// show asks for (full screen or a window of its own size, with or without a border).

#include <string>

#include "engine/loader_thread.h"
#include "engine/slide_producer.h"
#include "model/show_options.h"

namespace kv {

class TKvlSlideLoader : public TSlideLoaderThread {
public:
    TKvlSlideLoader(TRef<TKvlSource> source, TRef<TTiming> timing, int32_t capacity, int32_t screen_width,
                    int32_t screen_height);

    const TSlideShowParams& Params() const { return params_; }
    TSlideProducer& Producer() const { return *producer_; }

    // The drawing surface (each side at least 10) and the fit mode; 100 % scales.
    void SetDrawingSize(int32_t width, int32_t height, int32_t fit);
    int32_t DrawingWidth() const { return drawing_w_; }
    int32_t DrawingHeight() const { return drawing_h_; }
    TRect GetSlideRect() const { return producer_->GetSlideRect(); }

private:
    TKvlSlideLoader(TRef<TSlideProducer> producer, const TShowOptions& options, TRef<TTiming> timing,
                    int32_t capacity, int32_t screen_width, int32_t screen_height);

    TRef<TSlideProducer> producer_;
    TSlideShowParams params_;
    int32_t drawing_w_ = 0, drawing_h_ = 0;
};

}  // namespace kv
