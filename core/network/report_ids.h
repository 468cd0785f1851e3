#pragma once
// Typed ids for reporting: an item of a design object (a parameter row, a
// dialog field) and a numbered message of the string table. Distinct types, so
// that a call with the two swapped does not compile.
//   ReportError(validatedItem, ItemId{kFrequencyItem}, MessageId{225}, " too large")

// An item of an object, as its editors address it.
enum class ItemId : int {};
// A string-table message id.
enum class MessageId : unsigned {};

constexpr int ToInt(ItemId item) {
    return static_cast<int>(item);
}
constexpr unsigned ToUnsigned(MessageId message) {
    return static_cast<unsigned>(message);
}
