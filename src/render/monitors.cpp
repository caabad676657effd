/*
 * Keeps a lock-guarded, cached list of monitors filled from a replaceable source, with a single
 * default monitor as a fallback, plus one shared instance. Monitors rebuilds the list when it is
 * marked invalid; Refresh and SetSource only mark it invalid, so the source runs on the next
 * query.
 */
#include "render/monitors.h"

#include "platform/monitors.h"

namespace kv {

TMonitor DefaultMonitor() {
    TMonitor m;
    m.number = 0;
    m.bounds = {0, 0, TMonitorList::kDefaultWidth, TMonitorList::kDefaultHeight};
    m.work_area = m.bounds;
    m.primary = true;
    m.device_name = "DISPLAY";
    return m;
}

std::vector<TMonitor> TMonitorList::Monitors() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!valid_) {
        // An empty source result becomes the default monitor. Numbers are reassigned by position,
        // overriding whatever the source set.
        monitors_ = source_ ? source_() : std::vector<TMonitor>{};
        if (monitors_.empty()) monitors_.push_back(DefaultMonitor());
        for (size_t i = 0; i < monitors_.size(); ++i) monitors_[i].number = int(i);
        valid_ = true;
    }
    // Returns a copy, so callers use the list outside the lock.
    return monitors_;
}

int TMonitorList::MonitorIndexOf(const TRect& rect) {
    std::vector<TMonitor> list = Monitors();
    int best = 0;
    int64_t best_area = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        int64_t area = list[i].bounds.OverlapArea(rect);
        // Strict comparison keeps the first monitor on ties and 0 when nothing overlaps.
        if (area > best_area) best = int(i), best_area = area;
    }
    return best;
}

void TMonitorList::Refresh() {
    std::lock_guard<std::mutex> guard(lock_);
    valid_ = false;
}

void TMonitorList::SetSource(TSource source) {
    std::lock_guard<std::mutex> guard(lock_);
    source_ = std::move(source);
    valid_ = false;
}

void UseDisplayMonitors() {
    MonitorList().SetSource([] {
        std::vector<TMonitor> list;
        for (const TDisplayMonitor& d : kv::Monitors()) {
            TMonitor m;
            // Index plus one, so no display's handle equals 0, the default monitor's handle.
            m.handle = uintptr_t(d.index) + 1;
            m.bounds = d.bounds;
            m.work_area = d.work_area;
            m.primary = d.primary;
            m.device_name = d.name.empty() ? "DISPLAY" : d.name;
            m.refresh_rate = d.refresh_rate;
            list.push_back(m);
        }
        return list;
    });
}

TMonitorList& MonitorList() {
    // Function-local static, built on first call.
    static TMonitorList list;
    return list;
}

}  // namespace kv
