/*
 * Fuzzes the frame cutter in its serial form, where the checksum spans the whole frame.
 */
#include "cutterfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return cutterfuzz::run(LinkForm::Serial, data, size);
}
