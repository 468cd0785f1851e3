#include "design/design_file.h"

#include "platform/archive.h"

void StoreDesignFileHead(Archive& ar, const std::string& programmerName) {
    ar << std::string(kDesignFileSignature);
    ar << static_cast<WORD>(kDesignFileVersion) << static_cast<WORD>(kDesignFileRevision)
       << static_cast<WORD>(0);
    ar << programmerName;
}

std::string LoadDesignFileHead(Archive& ar) {
    std::string signature;
    WORD version = 0;
    WORD revision = 0;
    WORD reserved = 0;
    std::string programmer;
    Archive::RecordScope scope(ar, "file head");
    ar >> signature >> version >> revision >> reserved >> programmer;
    // All three are tested together once the head is read: a file of another
    // program or a later format is one refusal, whatever differs first.
    if (signature != kDesignFileSignature || version > kDesignFileVersion || revision > kDesignFileRevision)
        ar.ThrowCorrupt("not a design file of this version of CVN QEL Design Studio");
    return programmer;
}
