#pragma once
// How a design object reaches its neighbours: through ports it declares as
// members, each seeing one neighbour as one type (the neighbour's class or
// an interface of it, such as ITransmitterLink).
//
// An input is a neighbour the object reads. The design wires its objects from
// one table: wiring a source into an object makes the source a data source of
// the object, so that an edit of the source recomputes it, and hands the
// source to every input of the object that can see it as its type. An
// output is a neighbour the object hands figures to (the PLL report); it is
// filled when the table wires that neighbour as a user of the object.
//
// Every input is required: the table wires each one (ConnectDesign checks
// it), and reading one that nothing wired throws an XRecalc naming the
// object and the input ("RADIO_LINK input Transmitter is not wired"), which
// the pass reports. An output may stay empty: an object hands nothing to a
// neighbour the design does not hold.
//
//   class ELOTransmitter : public ELObject {
//       DesignInput<ELOWizData> m_wizData{*this, "Wizard Data"};
//       ...
//       depth = m_wizData.Get().GetDesiredDepth();

#include <string>
#include <typeinfo>

class ELObject;

// The part of an input or output its object keeps a list of.
class DesignPort {
public:
    DesignPort(const DesignPort&) = delete;
    DesignPort& operator=(const DesignPort&) = delete;

    // The neighbour the port was given; null while nothing wired it.
    ELObject* GetNeighbour() const { return m_neighbour; }
    bool IsConnected() const { return m_neighbour != nullptr; }
    // Takes the neighbour when it can be seen as the port's type; true when it did.
    bool Take(ELObject& neighbour);
    // The type the port sees its neighbour as (for the checks of the wiring).
    const char* GetTypeName() const { return m_typeName; }
    // The input's name, as its object declares it; empty for an output.
    const char* GetName() const { return m_name; }
    // "OBJECT input NAME is not wired", the failure of reading it unwired.
    std::string NotWiredText() const;
    // Throws XRecalc with NotWiredText() while nothing wired the port.
    void RequireWired() const;

protected:
    // The neighbour seen as the port's type, or null.
    using Cast = void* (*)(ELObject& neighbour);
    DesignPort(ELObject& owner, const char* name, bool input, Cast cast, const char* typeName);
    ~DesignPort() = default;

    // The neighbour seen as the port's type; throws as RequireWired does.
    void* Required() const {
        RequireWired();
        return m_seen;
    }

    void* m_seen = nullptr;

private:
    ELObject& m_owner;
    const char* m_name;
    Cast m_cast;
    const char* m_typeName;
    ELObject* m_neighbour = nullptr;
};

template <class T> class DesignInput final : public DesignPort {
public:
    // name: how the object calls the neighbour it reads, for the failure of an unwired read.
    DesignInput(ELObject& owner, const char* name)
        : DesignPort(owner, name, true, &SeeAs, typeid(T).name()) {}
    // The neighbour the design wired; throws XRecalc while nothing did.
    T& Get() const { return *static_cast<T*>(Required()); }

private:
    static void* SeeAs(ELObject& neighbour) { return dynamic_cast<T*>(&neighbour); }
};

template <class T> class DesignOutput final : public DesignPort {
public:
    explicit DesignOutput(ELObject& owner) : DesignPort(owner, "", false, &SeeAs, typeid(T).name()) {}
    // The neighbour to hand figures to; null when the design holds none.
    T* Get() const { return static_cast<T*>(m_seen); }

private:
    static void* SeeAs(ELObject& neighbour) { return dynamic_cast<T*>(&neighbour); }
};
