/*
 * Times the events that the running event loop hands out, by comparing two depths: how many timed
 * deliveries are under way, and at which of those levels the loop last woke. A call nested inside
 * a timed delivery passes straight through notify. Other calls add their time to a sum per name,
 * which the destructor sorts and prints, and to a list of intervals, which PrintDeliveriesBetween
 * cuts to a time window. With tracing off, notify stores nothing and the destructor prints
 * nothing.
 */
#include "EventTimingApplication.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QMetaEnum>

#include "MonotonicClock.h"

EventTimingApplication::EventTimingApplication(int &argc, char **argv, bool tracing)
    : QApplication(argc, argv)
    , m_bTracing(tracing)
{
    // An event loop run inside an event's delivery (a modal wait) delivers
    // its own events one level deeper: each wake-up of the loop notes the
    // level it runs at.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
            [this] {
                m_nLoopDepth = m_nDepth;
                // notify compares this count before and after a delivery to learn whether a loop
                // ran inside it.
                ++m_nWakeUps;
            });
}

EventTimingApplication::~EventTimingApplication()
{
    if (!m_bTracing) {
        return;
    }
    std::vector<std::pair<std::string, Cost>> costs(m_costs.begin(), m_costs.end());
    std::sort(costs.begin(), costs.end(),
              [](const auto &a, const auto &b) { return a.second.totalNs > b.second.totalNs; });
    std::fprintf(stderr, "\n%-44s %8s %10s %8s %8s\n", "event delivered from the loop", "count", "total ms",
                 "max ms", ">10 ms");
    for (std::size_t index = 0; index < std::min<std::size_t>(costs.size(), 15); ++index) {
        const auto &[name, cost] = costs[index];
        std::fprintf(stderr, "%-44s %8ld %10.1f %8.1f %8ld\n", name.c_str(), cost.count, NsToMs(cost.totalNs),
                     NsToMs(cost.maxNs), cost.over10Ms);
    }
}

namespace {

std::string DeliveryName(const QObject &receiver, const QEvent &event)
{
    const char *type = QMetaEnum::fromType<QEvent::Type>().valueToKey(int(event.type()));
    return std::string(receiver.metaObject()->className()) + " "
        + (type != nullptr ? type : std::to_string(int(event.type())));
}

} // namespace

bool EventTimingApplication::notify(QObject *receiver, QEvent *event)
{
    // At loop depth 0 the first delivery raises m_nDepth to 1, so an event it sends directly finds
    // 1 > 0 and goes untimed. If a modal loop wakes there, m_nLoopDepth becomes 1 and that loop's
    // own events are timed again.
    if (!m_bTracing || m_nDepth > m_nLoopDepth) {
        return QApplication::notify(receiver, event);
    }
    const std::string name = DeliveryName(*receiver, *event);
    const long wakeUps = m_nWakeUps;
    ++m_nDepth;
    const std::int64_t start = MonotonicNs();
    const bool result = QApplication::notify(receiver, event);
    const std::int64_t end = MonotonicNs();
    --m_nDepth;
    if (m_nWakeUps != wakeUps) {
        // An event loop ran inside this delivery; what it delivered counts.
        m_nLoopDepth = m_nDepth;
        return result;
    }
    const std::int64_t spent = end - start;
    Cost &cost = m_costs[name];
    ++cost.count;
    cost.totalNs += spent;
    cost.maxNs = std::max(cost.maxNs, spent);
    cost.over10Ms += spent > 10000000 ? 1 : 0;
    m_deliveries.push_back({start, end, name});
    return result;
}

void EventTimingApplication::PrintDeliveriesBetween(std::int64_t fromNs, std::int64_t toNs,
                                                    std::int64_t originNs) const
{
    std::fprintf(stderr, "  %.1f ms from %.1f ms on:\n", NsToMs(toNs - fromNs), NsToMs(fromNs - originNs));
    std::int64_t delivered = 0;
    for (const Delivery &delivery : m_deliveries) {
        const std::int64_t start = std::max(delivery.startNs, fromNs);
        const std::int64_t end = std::min(delivery.endNs, toNs);
        if (end <= start) {
            continue;
        }
        // Only the part inside the window counts: for a window from 100 to 150 ms, a delivery from
        // 90 to 112 ms adds 12 ms. Deliveries around a nested loop were not recorded, so no time
        // is added twice. Pieces under 1 ms are added here but not listed.
        delivered += end - start;
        if (end - start >= 1000000) {
            std::fprintf(stderr, "    +%6.1f ms %6.1f ms  %s\n", NsToMs(start - fromNs), NsToMs(end - start),
                         delivery.name.c_str());
        }
    }
    std::fprintf(stderr, "    in no delivery of the loop: %.1f ms\n", NsToMs(toNs - fromNs - delivered));
}
