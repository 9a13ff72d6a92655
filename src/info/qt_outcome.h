#pragma once

#include <QString>

#include "base/outcome.h"

namespace info {

// base::Outcome and base::Result with the reason as a QString, for the window's code: a reason
// made of Qt's texts (a system message, an address from quorvel.ini) reaches the user exactly
// as it was made, with no round trip through UTF-8 (which would turn a lone surrogate that an
// escape in quorvel.ini can give into "?").
using QtOutcome = base::BasicOutcome<base::OutcomeStatus, QString>;
template <class T>
using QtResult = base::Result<T, base::OutcomeStatus, QString>;

}  // namespace info
