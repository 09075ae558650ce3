/*
 * Runs the set-up menu as a loop that prints every setting, reads one key, and then either selects
 * a field or steps the selected field's value. Values are stepped by finding them in the driver's
 * lists and moving round in a circle, so the keys can only reach listed choices. Edits go straight
 * into the caller's choice and are not undone on Esc, which is why soundConfigMenu passes a copy.
 */
#include "platform/soundkit/setup_menu.h"

#include <cstdio>
#include <string>

#include "platform/console.h"

namespace platform {
namespace {

constexpr int KeyEnter = 13;
constexpr int KeyLineFeed = 10;
constexpr int KeyEsc = 27;

// Indexed by the output mode number itself, so the order must match those numbers.
constexpr const char* OutputModeNames[SoundOutputModeCount] = {"16-bit stereo", "16-bit mono", "8-bit stereo",
                                                               "8-bit mono"};
constexpr int FieldCount = 6;
constexpr const char* FieldNames[FieldCount] = {"Card", "Port", "IRQ", "DMA", "Mixing rate", "Output mode"};

// The remainder of a negative number is negative in C++, hence the added count: index 0 stepped by
// -1 among 6 gives -1, then 5. The count must not be 0.
int stepIndex(int index, int count, int step) { return ((index + step) % count + count) % count; }

int indexOf(std::span<const int> list, int value)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == value) return static_cast<int>(i);
    // A value not in the list counts as the first entry, so stepping still lands on a listed one.
    return 0;
}

// Every (driver, card type) pair in driver order, as one list to step through.
void stepCard(SetupChoice& choice, int step)
{
    int driver = choice.driver;
    int type = choice.card.cardType + step;
    // Stepping past either end of a driver's cards enters the neighbouring driver at its near end:
    // back from the first card of driver 0 leads to the last card of the last driver.
    if (type < 1) {
        driver = stepIndex(driver, SoundDriverCount, -1);
        type = static_cast<int>(SoundDrivers[driver].cardNames.size());
    } else if (type > static_cast<int>(SoundDrivers[driver].cardNames.size())) {
        driver = stepIndex(driver, SoundDriverCount, 1);
        type = 1;
    }
    // Another driver has other ports, IRQs and DMAs, so its defaults replace the old settings.
    // This must precede setting cardType below, or the default type would overwrite the one
    // stepped to.
    if (driver != choice.driver) choice.card = SoundDrivers[driver].defaults;
    choice.driver = driver;
    choice.card.cardType = type;
}

void stepSetting(std::span<const int> choices, int& value, int step)
{
    // With the rate divisors 1, 2 and 4, a step up from 4 wraps to 1.
    value = choices[stepIndex(indexOf(choices, value), static_cast<int>(choices.size()), step)];
}

void change(SetupChoice& choice, int field, int step)
{
    const SoundDriver& driver = SoundDrivers[choice.driver];
    switch (field) {
    case 0: stepCard(choice, step); break;
    case 1: stepSetting(driver.ports, choice.card.port, step); break;
    case 2: stepSetting(driver.irqs, choice.card.irq, step); break;
    case 3: stepSetting(driver.dmas, choice.card.dma, step); break;
    case 4: stepSetting(SetupRateDivisors, choice.rateDivisor, step); break;
    case 5: choice.outputMode = stepIndex(choice.outputMode, SoundOutputModeCount, step); break;
    default: break;
    }
}

void show(const SetupChoice& choice, int field)
{
    const SoundDriver& driver = SoundDrivers[choice.driver];
    char values[FieldCount][96];
    // The card type counts from 1 and must lie within the driver's names, since it is used here
    // unchecked.
    std::snprintf(values[0], sizeof values[0], "%s (%s)", driver.cardNames[choice.card.cardType - 1], driver.name);
    std::snprintf(values[1], sizeof values[1], "%X", static_cast<unsigned>(choice.card.port));
    std::snprintf(values[2], sizeof values[2], "%d", choice.card.irq);
    std::snprintf(values[3], sizeof values[3], "%d", choice.card.dma);
    // Shows the resulting rate rather than the divisor: 48000 with divisor 4 reads 12000 Hz.
    std::snprintf(values[4], sizeof values[4], "%d Hz", choice.hostRate / choice.rateDivisor);
    std::snprintf(values[5], sizeof values[5], "%s", OutputModeNames[choice.outputMode]);

    std::string text = "\nSound set-up\n\n";
    for (int i = 0; i < FieldCount; ++i) {
        char label[32];
        std::snprintf(label, sizeof label, "%c %d %-12s ", i == field ? '>' : ' ', i + 1, FieldNames[i]);
        text += label;
        text += values[i];
        text += '\n';
    }
    text += "\n1-6 choose a setting, + and - change it, Enter confirms, Esc cancels\n";
    text += "(dadado --sound none plays the show silently without asking)\n";
    consolePrint(text);
}

}  // namespace

bool runSetupMenu(SetupChoice& choice)
{
    int field = 0;
    while (true) {
        show(choice, field);
        const int key = readKey();
        if (key == KeyEnter || key == KeyLineFeed) return true;
        if (key == KeyEsc) return false;
        // Keys '1' to '6' select fields 0 to 5. The = key is accepted beside + so that no Shift is
        // needed on common layouts; an unknown key merely prints the menu again.
        if (key >= '1' && key < '1' + FieldCount) field = key - '1';
        else if (key == '+' || key == '=' || key == ' ') change(choice, field, 1);
        else if (key == '-' || key == '_') change(choice, field, -1);
    }
}

}  // namespace platform
