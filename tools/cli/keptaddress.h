#pragma once

#include <QString>

class Journal;
class Session;

// What --keep-address keeps is the network settings the controller has
// stored, read from its memory. Memory and flash differ after a write that
// did not end verified: the memory may then hold an address that was never
// stored, which keeping would store. Why the stored settings cannot be known
// for sure for `session`'s controller (its parameters read), or an empty
// text when they can. `journal` may be null (--no-journal).
QString storedAddressDoubt(Journal *journal, const Session &session);
