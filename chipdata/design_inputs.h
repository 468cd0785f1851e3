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
// filled when the table wires that neighbour as a user of the object. A port
// nothing wired stays empty: an object reads nothing it was not wired to.
//
//   class ELOTransmitter : public ELObject {
//       DesignInput<ELOWizData> m_wizData{*this};
//       ...
//       if (const ELOWizData* wiz = m_wizData.Get()) depth = wiz->DesiredDepth();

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

protected:
    // The neighbour seen as the port's type, or null.
    using Cast = void* (*)(ELObject& neighbour);
    DesignPort(ELObject& owner, bool input, Cast cast, const char* typeName);
    ~DesignPort() = default;

    void* m_seen = nullptr;

private:
    Cast m_cast;
    const char* m_typeName;
    ELObject* m_neighbour = nullptr;
};

template <class T> class DesignInput final : public DesignPort {
public:
    explicit DesignInput(ELObject& owner) : DesignPort(owner, true, &SeeAs, typeid(T).name()) {}
    T* Get() const { return static_cast<T*>(m_seen); }

private:
    static void* SeeAs(ELObject& neighbour) { return dynamic_cast<T*>(&neighbour); }
};

template <class T> class DesignOutput final : public DesignPort {
public:
    explicit DesignOutput(ELObject& owner) : DesignPort(owner, false, &SeeAs, typeid(T).name()) {}
    T* Get() const { return static_cast<T*>(m_seen); }

private:
    static void* SeeAs(ELObject& neighbour) { return dynamic_cast<T*>(&neighbour); }
};
