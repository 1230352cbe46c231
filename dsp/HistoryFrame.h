#pragma once

// What the editor's history shows for one 128-sample chunk (or the shorter last chunk of
// a block): both sections' detector levels and gain reductions as they stand after the
// chunk's last sample. The default frame is silence with no reduction.
struct HistoryFrame
{
    float essLevelDb = -120.0f;     // sibilance detector level, dBFS, never below -120
    float essReductionDb = 0.0f;    // sibilance gain reduction, dB, >= 0
    float popLevelDb = -120.0f;     // pops detector level (after the sibilance section), dBFS
    float popReductionDb = 0.0f;    // pops gain reduction, dB, >= 0
};
