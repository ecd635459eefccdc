// The keyboard response: the drawn curve and its table, the snapshot that scene changes keep, and the combo box
// of the audio settings page.

#include "engine/state/KeyboardResponseBox.h"
#include "engine/state/VedizurProcessor.h"

void VedizurProcessor::setVelCustomCurve (const belvarion::velocity::Curve& curve)
{
    velCustomCurve = belvarion::velocity::sanitised (curve);
    const auto table = belvarion::velocity::buildTable (velCustomCurve);

    // One byte at a time: a note-on that meets a rebuild gets the old or the new value of its own entry, and
    // either is a valid velocity.
    for (size_t v = 0; v < table.size(); ++v)
        velCustomTable[v].store (table[v], std::memory_order_relaxed);
}

VedizurProcessor::KeyboardResponse VedizurProcessor::getKeyboardResponse() const
{
    KeyboardResponse r;
    r.baseCurve = velcurve->getIndex();
    r.activeCurve = velcustomon->get() ? 5 : r.baseCurve;
    r.customCurve = velCustomCurve;
    r.velmine = velmine;
    return r;
}

//==============================================================================
VedizurProcessor::KeyboardResponseBox::KeyboardResponseBox (VedizurProcessor& e, juce::ComboBox& b)
    : engine (e), box (b)
{
    int id = 1;

    for (const auto& choice : engine.velcurve->choices)
        box.addItem (choice, id++);

    box.addItem ("Personalizada", customItemId);
    showCurrentResponse();

    box.addListener (this);
    engine.velcurve->addListener (this);
    engine.velcustomon->addListener (this);
}

VedizurProcessor::KeyboardResponseBox::~KeyboardResponseBox()
{
    cancelPendingUpdate();
    engine.velcustomon->removeListener (this);
    engine.velcurve->removeListener (this);
    box.removeListener (this);
}

void VedizurProcessor::KeyboardResponseBox::showCurrentResponse()
{
    const int id = engine.velcustomon->get() ? customItemId : engine.velcurve->getIndex() + 1;
    box.setSelectedId (id, juce::dontSendNotification);
}

void VedizurProcessor::KeyboardResponseBox::comboBoxChanged (juce::ComboBox*)
{
    const int id = box.getSelectedId();

    if (id < 1)
        return;

    if (id != customItemId)
    {
        const int index = std::min (id - 1, 4);

        if (index != engine.velcurve->getIndex())
            engine.velcurve->setValueNotifyingHost (engine.velcurve->convertTo0to1 ((float) index));
    }

    // A ready response always switches the drawn curve off; "Personalizada" keeps "velcurve" for the way back.
    const bool custom = id == customItemId;

    if (engine.velcustomon->get() != custom)
        engine.velcustomon->setValueNotifyingHost (custom ? 1.0f : 0.0f);
}

void VedizurProcessor::KeyboardResponseBox::parameterValueChanged (int, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        cancelPendingUpdate();
        showCurrentResponse();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void VedizurProcessor::KeyboardResponseBox::handleAsyncUpdate()
{
    showCurrentResponse();
}
