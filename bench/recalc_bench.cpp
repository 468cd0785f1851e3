// Cost of a recalculation pass per node of a large workbook network: an
// incremental pass after one edit, the same pass failing deep down (its
// nodes are reset and left dirty), and a "Recalc All".

#include "core/exceptions.h"
#include "core/network/data_flow.h"
#include "core/network/recalc_manager.h"
#include "core/network/workbook_doc.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kLayers = 100;
constexpr int kWidth = 100; // kLayers x kWidth = 10,000 nodes

// Each node mixes the values of its inputs, as a design object or result
// would recompute from what it depends on.
double MixInputs(const NQDataLink* links);

class LayerSource : public NQDataSource {
public:
    explicit LayerSource(NQWorkbookDocObject* member) : NQDataSource(member) {}
    void Recalculate(NQRecalcManager*, int) override {
        value = MixInputs(m_pInputLinks);
        ++recalcs;
        if (fails) throw XRecalc(212, " benchmark");
    }
    double value = 1.0;
    long recalcs = 0;
    bool fails = false;
};

// The last layer: plain users, as plot traces are of the results they show.
class LayerUser : public NQDataUser {
public:
    void Recalculate(NQRecalcManager*, int) override {
        value = MixInputs(m_pInputLinks);
        ++recalcs;
    }
    double value = 0.0;
    long recalcs = 0;
};

double MixInputs(const NQDataLink* links) {
    double sum = 1.0;
    for (const NQDataLink* link = links; link; link = link->m_pNextInUser)
        sum += 0.5 * static_cast<const LayerSource*>(link->m_pSource)->value;
    return sum;
}

// Node i of a layer feeds nodes i and i+1 of the next, so an edit at the top
// spreads into a widening cone and every node has two inputs.
struct LayeredNetwork {
    LayeredNetwork() {
        for (int layer = 0; layer + 1 < kLayers; ++layer)
            for (int i = 0; i < kWidth; ++i)
                sources.push_back(std::make_unique<LayerSource>(&doc));
        for (int i = 0; i < kWidth; ++i)
            users.push_back(std::make_unique<LayerUser>());
        for (int layer = 0; layer + 1 < kLayers; ++layer) {
            for (int i = 0; i < kWidth; ++i) {
                LayerSource* from = sources[layer * kWidth + i].get();
                for (int j : {i, (i + 1) % kWidth}) {
                    if (layer + 2 < kLayers)
                        from->AddUser(sources[(layer + 1) * kWidth + j].get());
                    else
                        from->AddUser(users[j].get());
                }
            }
        }
    }
    ~LayeredNetwork() {
        // Sources leave the manager's list fastest in reverse construction order.
        users.clear();
        while (!sources.empty())
            sources.pop_back();
    }
    long Recalcs() const {
        long n = 0;
        for (const auto& s : sources)
            n += s->recalcs;
        for (const auto& u : users)
            n += u->recalcs;
        return n;
    }

    CNQWorkbookDoc doc;
    std::vector<std::unique_ptr<LayerSource>> sources;
    std::vector<std::unique_ptr<LayerUser>> users;
};

void SetPerNodeCounters(benchmark::State& state, long nodesPerPass) {
    const double nodes = static_cast<double>(nodesPerPass) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(nodes));
    state.counters["nodes_per_pass"] = static_cast<double>(nodesPerPass);
    // Seconds per recomputed node (printed with an SI prefix: "n" is ns).
    state.counters["time_per_node"] =
        benchmark::Counter(nodes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Times edits of the middle source of the top layer, each followed by its
// automatic pass; the first, untimed edit shows how many nodes a pass touches.
void TimeTopSourceEdits(benchmark::State& state, LayeredNetwork& net) {
    LayerSource* edited = net.sources[kWidth / 2].get();
    edited->MarkChanged(1); // no view: the pass runs at once
    const long perPass = net.Recalcs();
    for (auto _ : state) {
        edited->MarkChanged(1);
    }
    if (net.Recalcs() != perPass * (static_cast<long>(state.iterations()) + 1))
        state.SkipWithError("uneven passes");
    SetPerNodeCounters(state, perPass);
}

// One parameter edit at the top of the network: the automatic incremental
// pass recomputes the cone below it.
void BM_IncrementalPassOneSourceChanged(benchmark::State& state) {
    LayeredNetwork net;
    TimeTopSourceEdits(state, net);
}
BENCHMARK(BM_IncrementalPassOneSourceChanged)->Unit(benchmark::kMicrosecond);

// An edit whose pass fails deep in the network: the pass stops, and every
// node downstream of the edit is reset and left dirty for the next pass.
void BM_AbortedPassOneSourceChanged(benchmark::State& state) {
    LayeredNetwork net;
    net.sources[(kLayers - 2) * kWidth + kWidth / 2]->fails = true;
    TimeTopSourceEdits(state, net);
}
BENCHMARK(BM_AbortedPassOneSourceChanged)->Unit(benchmark::kMicrosecond);

// "Recalc All": validates every source and recomputes every node once.
void BM_FullPassRecalcAll(benchmark::State& state) {
    LayeredNetwork net;
    for (auto _ : state) {
        net.doc.RecalcAll();
    }
    const long perPass = kLayers * kWidth;
    if (net.Recalcs() != perPass * static_cast<long>(state.iterations()))
        state.SkipWithError("uneven passes");
    SetPerNodeCounters(state, perPass);
}
BENCHMARK(BM_FullPassRecalcAll)->Unit(benchmark::kMicrosecond);

} // namespace
