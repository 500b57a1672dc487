// EnvelopeRecord: the record that FETCH responses fill.
//
// Placeholder until the FETCH parser lands: the client record already owns
// its current EnvelopeRecord, so the type must be complete here.
#pragma once

struct EnvelopeRecord {
  // The FETCH parser adds the UID, flags, dates, sizes, envelope, address lists,
  // literals and body structure.
};
