#include "window/WrappingRows.h"

namespace
{
constexpr int buttonTextPadding = 22;
} // namespace

void WrappingRows::add (juce::Component& component, int width, bool startsGroup, bool stretches)
{
    items.push_back ({ &component, width, startsGroup || items.empty(), stretches });
}

void WrappingRows::addButton (juce::Button& button)
{
    const auto font = juce::Font (juce::jmin (15.0f, (float) rowHeight * 0.6f));
    add (button, font.getStringWidth (button.getButtonText()) + buttonTextPadding);
}

int WrappingRows::place (int width, std::vector<juce::Rectangle<int>>& places) const
{
    places.assign (items.size(), {});
    int y = 0, x = 0;
    size_t rowStart = 0;

    // Spreads what a finished row leaves over among its stretching items.
    const auto finishRow = [&] (size_t end)
    {
        int stretching = 0;

        for (auto i = rowStart; i < end; ++i)
            stretching += items[i].stretches ? 1 : 0;

        if (stretching == 0)
            return;

        const auto spare = juce::jmax (0, width - x);
        int shift = 0, given = 0;

        for (auto i = rowStart; i < end; ++i)
        {
            places[i].translate (shift, 0);

            if (items[i].stretches)
            {
                ++given;
                const auto extra = (spare * given) / stretching - (spare * (given - 1)) / stretching;
                places[i].setWidth (places[i].getWidth() + extra);
                shift += extra;
            }
        }
    };

    for (size_t i = 0; i < items.size();)
    {
        // A group: this item and those that follow it on its row.
        auto end = i + 1;
        auto groupWidth = items[i].width;

        while (end < items.size() && ! items[end].startsGroup)
            groupWidth += itemGap + items[end++].width;

        const auto gap = x == 0 ? 0 : groupGap;

        if (x > 0 && x + gap + groupWidth > width)
        {
            finishRow (i);
            rowStart = i;
            x = 0;
            y += rowHeight + rowGap;
        }
        else
        {
            x += gap;
        }

        for (auto j = i; j < end; ++j)
        {
            places[j] = { x, y, items[j].width, rowHeight };
            x += items[j].width + (j + 1 < end ? itemGap : 0);
        }

        i = end;
    }

    finishRow (items.size());
    return items.empty() ? 0 : y + rowHeight;
}

int WrappingRows::layOut (juce::Rectangle<int> area) const
{
    std::vector<juce::Rectangle<int>> places;
    const auto height = place (area.getWidth(), places);

    for (size_t i = 0; i < items.size(); ++i)
        items[i].component->setBounds (places[i] + area.getPosition());

    return height;
}

int WrappingRows::getHeightFor (int width) const
{
    std::vector<juce::Rectangle<int>> places;
    return place (width, places);
}
