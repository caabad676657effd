/*
 * Builds the two read-only views of a slide list that the engine uses: the spans of its containers
 * in list order and a one-line log summary; Dispose releases the containers before the base class
 * disposes.
 */
#include "engine/slide_list.h"

#include "engine/loop_rules.h"

namespace kv {

std::vector<TSlideSpan> TSlideData::Spans() const {
    std::vector<TSlideSpan> spans;
    spans.reserve(containers.size());
    for (const TRef<TSlideContainer>& c : containers) spans.push_back(c->Span());
    return spans;
}

std::string TSlideData::Describe() const {
    std::string text = ">>>>>>>>>>>>> slide list synched : ";
    for (size_t i = 0; i < containers.size(); ++i) {
        if (i) text += "  ";
        const TSlideSpan& s = containers[i]->Span();
        // TruncMs turns each time into the whole milliseconds printed here; the "-" joins a
        // container's start and visible end.
        text += std::to_string(TruncMs(s.start)) + "-" + std::to_string(TruncMs(s.visible_end));
    }
    return text;
}

void TSlideData::Dispose() {
    // Releases the references to the containers before the base class disposes.
    containers.clear();
    TRefObject::Dispose();
}

}  // namespace kv
