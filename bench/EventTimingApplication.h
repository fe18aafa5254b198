#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>

// The harness's QApplication. With tracing on it times every event that the
// user-interface thread delivers from the event loop that runs (not the
// deliveries nested inside one), by receiver class and event type, and
// prints the costliest at the end: the tool that shows what keeps the
// thread busy.
class EventTimingApplication : public QApplication
{
public:
    EventTimingApplication(int &argc, char **argv, bool tracing);
    ~EventTimingApplication() override;

    bool IsTracing() const { return m_bTracing; }
    bool notify(QObject *receiver, QEvent *event) override;

    // Prints what the loop delivered between two moments (monotonic ns)
    // that took 1 ms or more, and how much of the time went to no delivery;
    // times are shown from `originNs`.
    void PrintDeliveriesBetween(std::int64_t fromNs, std::int64_t toNs, std::int64_t originNs) const;

private:
    struct Cost {
        long count = 0;
        std::int64_t totalNs = 0;
        std::int64_t maxNs = 0;
        long over10Ms = 0;
    };

    const bool m_bTracing;
    int m_nDepth = 0;     // notify calls under way
    int m_nLoopDepth = 0; // of them, those around the running event loop
    long m_nWakeUps = 0;
    std::map<std::string, Cost> m_costs;
    struct Delivery {
        std::int64_t startNs;
        std::int64_t endNs;
        std::string name;
    };
    std::vector<Delivery> m_deliveries;
};
