#pragma once
// A request to the instrument as the rest of the program sees it: an id
// given when it is queued and one outcome reported when it is over.

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace qv {

using RequestId = quint32;

enum class Outcome {
    Acknowledged, // the instrument answered (values of a read are applied by then)
    Exception,    // the instrument refused it with a Modbus exception
    NoAnswer,     // every attempt went unanswered, or the answer was garbled
    QueueFull,    // refused: the request queue holds nothing more
    Offline,      // refused: no port, offline mode, or traffic held
    Invalid,      // refused: no such parameter, or its value cannot be sent
};

struct Answer {
    RequestId id = 0;
    Outcome outcome = Outcome::NoAnswer;
    int exception = 0; // the exception code when outcome is Exception
    int address = -1;  // the answering slave address of a probe
    bool ok() const { return outcome == Outcome::Acknowledged; }
};

// What an acknowledgement of a request means besides the answer itself. It
// travels with the request, so the receive path needs no flags from pages.
enum Purpose { NoPurpose = 0, StoreSetup = 1, StoreConfig = 2 };
struct RequestContext {
    int purpose = NoPurpose;
    int changed_entry = -1; // an edit: acknowledged, it marks its group as not saved
    int ack_button = 0;     // a waiting calibration button (1..4) turns green
    int answer_ms = 0;      // extra time the instrument needs to answer it
};

// A short English description for logs and messages.
QString outcome_text(const Answer& a);

} // namespace qv

Q_DECLARE_METATYPE(qv::Answer)
