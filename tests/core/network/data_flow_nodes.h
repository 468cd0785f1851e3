#pragma once
// Small data-flow nodes for the network and recalculation tests: each records
// when it recomputes, and can be told to fail, refuse or report.

#include "core/exceptions.h"
#include "core/network/data_flow.h"
#include "core/network/recalc_manager.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The order in which nodes recomputed, by name.
using RecalcLog = std::vector<std::string>;

struct NodeRecord {
    std::string name;
    RecalcLog* log = nullptr;
    int recalcs = 0;
    int lastForce = -1;
    int flagsAtRecalc = 0;
    // Thrown from the next recomputation when messageId or text is set.
    bool failNext = false;
    XRecalc failure{0, ""};
    std::function<void()> onRecalc;

    void Record(int force, int flags) {
        ++recalcs;
        lastForce = force;
        flagsAtRecalc = flags;
        if (log) log->push_back(name);
        if (onRecalc) onRecalc();
        if (failNext) {
            failNext = false;
            throw failure;
        }
    }
};

class TestSource : public NQDataSource {
public:
    TestSource(NQWorkbookDocObject* member, std::string name, RecalcLog* log = nullptr)
        : NQDataSource(member) {
        node.name = std::move(name);
        node.log = log;
    }
    void Recalculate(NQRecalcManager*, int force) override { node.Record(force, m_changeFlags); }
    int CanRecalculate() override { return gateOpen; }
    int CanRecalculateAll() override { return gateOpen; }
    void UpdateChangeMask() override {
        if (m_changeFlags != 0) m_changeMask |= outputGroups;
    }
    int Validate(int itemId) override {
        // Any error fails the check, whichever item it concerns.
        for (const auto& [item, detail] : errors)
            ReportError(itemId, ItemId{item}, MessageId{225}, detail.c_str());
        return errors.empty() ? 1 : 0;
    }
    int ReportWarnings() override {
        for (int i = 0; i < standingWarnings; ++i)
            ReportWarning(MessageId{213}, " standing");
        return standingWarnings;
    }
    void OnInvalidated() override { ++invalidations; }
    void OnPassFailed(const std::string& failure) override { failures.push_back(failure); }

    NodeRecord node;
    int gateOpen = 1;
    int outputGroups = 1;
    int standingWarnings = 0;
    int invalidations = 0;
    // What OnPassFailed was told, in order.
    std::vector<std::string> failures;
    // Validation errors: item id and detail.
    std::vector<std::pair<int, std::string>> errors;
};

class TestUser : public NQDataUser {
public:
    explicit TestUser(std::string name, RecalcLog* log = nullptr) {
        node.name = std::move(name);
        node.log = log;
    }
    void Recalculate(NQRecalcManager*, int force) override { node.Record(force, m_changeFlags); }
    int CanRecalculate() override { return gateOpen; }
    void OnPassFailed(const std::string& failure) override { failures.push_back(failure); }

    NodeRecord node;
    int gateOpen = 1;
    std::vector<std::string> failures;
};
