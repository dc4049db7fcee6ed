/*
 * Wraps JUCE's asynchronous alert with a fixed title and a single OK button. No callback is given,
 * so the call returns before the user dismisses the alert.
 */
#include "PresetErrorAlert.h"

#include <juce_gui_basics/juce_gui_basics.h>

void showPresetErrorAlert (const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withTitle ("Error")
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  nullptr);
}
