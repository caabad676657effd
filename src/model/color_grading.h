#pragma once
// Colour grading of one object: the look-up tables of the keyframes around the current
// time and the blend between them, as the draw record of a picture carries them.
//
// Each keyframe position has a wrapper holding the keyframe's filter chain, its signature
// and the table built from it; a table is rebuilt only when its chain or signature changed
// or its form (strip or volume) did. The "Color" group's previous and next keyframes give
// tables A and B, its progress the blend t.
//
//   grading.Update(*props);                    // after the object's time was set
//   grading.Fill(drawer, params);              // when drawing: tables, mode and t
//
// Thread: the object's (the loader while it builds, the engine while it draws); device
// tables are made and dropped on the drawing thread (Fill, ReleaseDevice).

#include <memory>
#include <string>
#include <vector>

#include "model/draw_interface.h"
#include "model/grade_table.h"
#include "model/object_filter.h"

namespace kv {

class TKvlObjectProps;

// One keyframe's grading: its chain, the chain's signature and the tables built from it.
struct TColorGradeWrapper {
    TRef<TObjectFilter> chain;
    std::string signature;
    bool marked = true;          // rebuild the table before its next use
    TGradeTable table;           // empty until built
    TGradeTableHandle device;    // the drawer's copy of the table
    int builds = 0;              // how many times the table was built
    bool from_video = false;     // built over the video table
};

// What the grading is at the last update (kvtool shows it).
struct TColorGradeState {
    TColorGradeMode mode = kGradeNone;
    double t = 0;
    int a = -1, b = -1;  // keyframe indices; -1 without grading (or the source table alone)
};

class TKvlColorGrading {
public:
    // Brings the wrappers up to the keyframes' chains and builds the tables A and B need.
    // With `video_source` the tables start from the video table (frames drawn from their
    // planes) and are always volumes.
    void Update(const TKvlObjectProps& props, bool video_source = false);
    // The picture's colour table (colour management) that every table starts from; it
    // grades the picture on its own when no "Color" keyframes do (A = B = the table).
    // Null: none. Marks the tables for rebuilding when it changes.
    void SetSourceTable(std::shared_ptr<const TGradeTable> table);
    const std::shared_ptr<const TGradeTable>& SourceTable() const { return source_; }
    // The state of an object without keyframes: the source table alone, or nothing.
    void UpdateSourceOnly();
    const TColorGradeState& State() const { return state_; }
    const std::vector<TColorGradeWrapper>& Wrappers() const { return wrappers_; }

    // Fills the draw record's grading (nothing when there is none): the drawer makes its
    // tables from the plain ones when they are new.
    void Fill(TDeviceDrawer& drawer, TImageDrawParams& params);
    // Drops the drawer's tables (on the drawing thread); Fill makes them again.
    void ReleaseDevice();

    // The active filters' type names of a keyframe's chain, in file order.
    static std::vector<std::string> FilterTypes(const TObjectFilter* chain);

private:
    void Build(TColorGradeWrapper& w, TGradeForm form, bool video_source);

    std::vector<TColorGradeWrapper> wrappers_;
    TColorGradeState state_;
    std::shared_ptr<const TGradeTable> source_;
    TColorGradeWrapper source_alone_;  // the source table as it is, for A and B
};

}  // namespace kv
