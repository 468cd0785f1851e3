#pragma once
// Recording stand-ins for the objects around a parameter: its owner, and the
// drawing side of the edit list.

#include "core/network/data_flow.h"
#include "core/parameters/edit_list_model.h"
#include "platform/archive.h"

#include <cstring>
#include <string>
#include <vector>

// A design object as a parameter's owner: counts what it is told and accepts
// or refuses edits as the test says.
class RecordingOwner : public NQUpdateSource {
public:
    struct Event {
        int itemId, kind, key;
    };
    int OnUpdate(int itemId) override {
        updates.push_back(itemId);
        log.push_back("update");
        return accept ? 1 : 0;
    }
    int OnItemEvent(int itemId, int kind, int key) override {
        events.push_back({itemId, kind, key});
        return handleEvents ? 1 : 0;
    }
    int OnItemNotify(int itemId, int code, int arg) override {
        notifies.push_back({itemId, code, arg});
        log.push_back("notify");
        return 0;
    }
    bool accept = true;
    bool handleEvents = false;
    std::vector<int> updates;
    std::vector<Event> events;
    std::vector<Event> notifies;
    std::vector<std::string> log;
};

class RecordingListObserver : public IEdListObserver {
public:
    void OnLayoutChanged() override { ++layouts; }
    void OnCellChanged(EdListSubItem*) override { ++cellChanges; }
    void ShowErrorTip(const RECT&, const TipMessage& message) override {
        tips.push_back(message);
        tipShown = true;
    }
    void HideErrorTip() override { tipShown = false; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    int layouts = 0;
    int cellChanges = 0;
    bool tipShown = false;
    std::vector<TipMessage> tips;
    std::vector<std::string> messages;
};

// The record's bytes written out field by field, little-endian, as the
// design file holds them.
struct RecordBytes {
    std::vector<BYTE> bytes;
    template <class T> RecordBytes& Put(T v) {
        BYTE raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    // A counted string shorter than 255 bytes: its length byte, then the bytes.
    RecordBytes& Text(const std::string& s) {
        bytes.push_back(static_cast<BYTE>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
};
