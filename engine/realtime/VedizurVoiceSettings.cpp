// What the sample voices read of the engine: each layer's switch, transposition, envelope times, routing, the raw
// values of its sample filter and its content (zones, velocity table, organ flag and category gain), plus the
// global transposition and sustain. Taken afresh at every block start, so a parameter move reaches the next voice
// start and release, and by content loading right before it starts voices for held keys.

#include "engine/state/VedizurProcessor.h"

void VedizurProcessor::refreshSampleVoiceSettings (uint32_t heldLayers) noexcept
{
    auto& pool = sampleVoices.pool;

    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;
        const auto& L = layers[i];
        auto& s = pool.layers[i];

        // A held layer's content is being changed: its voices play on, but none starts from its zones.
        if ((heldLayers & (1u << l)) != 0)
        {
            s.zones = nullptr;
            continue;
        }

        s.on = L.on->get();
        s.transpose = L.transp->get();
        s.octave = L.oct->get();
        s.attack = L.attack->get();
        s.release = L.release->get();
        s.listenChannel = midiCh[i].load (std::memory_order_relaxed);
        s.noteLow = noteLo[i].load (std::memory_order_relaxed);
        s.noteHigh = noteHi[i].load (std::memory_order_relaxed);

        auto& f = s.filter;
        f.on = L.nFilterOn->get() ? 1.0f : 0.0f;
        f.type = (float) L.nFilterType->getIndex();
        f.cutoff = L.nFilterCut->get();
        f.resonance = L.nFilterRes->get();
        f.keyTrack = (float) L.nFilterTrack->getIndex();
        f.drive = (float) L.nFilterDrive->getIndex();
        f.envAmount = L.nFilterEnvAmt->get();
        f.envAttack = L.nFilterEnvA->get();
        f.envDecay = L.nFilterEnvD->get();
        f.envRelease = L.nFilterEnvR->get();
        f.velocity = L.nFilterVel->get() ? 1.0f : 0.0f;
        f.bright = L.nFilterBright->get() ? 1.0f : 0.0f;

        s.zones = &L.zonesByNote;
        s.velocityGain = L.velocityLut.data();
        s.organLike = organLike[i];
        s.categoryGain = categoryGain[i].load (std::memory_order_relaxed);
    }

    pool.globalTranspose = gtransp->get();
    pool.globalSustain = gsus->get();
}
