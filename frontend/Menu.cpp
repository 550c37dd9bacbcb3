/*
 * Turns a line of mark-up into a list of placed text items and keeps the state of the menu: the
 * selection, each item's current value and the text field being typed into. Build reads tokens,
 * gathers them into a pending item and hands it to AddItem, which places it relative to the item
 * before. Two numberings run side by side: item numbers count everything, while the selection
 * counts selectable items and reaches its item through mSelectable. Draw and HitTest work from the
 * same positions, so what is seen is what can be clicked.
 */
#include "frontend/Menu.h"

#include <algorithm>
#include <cstring>

#include "app/Game.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsCode(char c)
{
    // strchr also finds the string's terminator, so '\0' has to be ruled out separately.
    return std::strchr("2BCEFNTVXY", c) != nullptr && c != '\0';
}

// The leading decimal digits of a word, held to a sane range; 0 when there are none.
// The number a word starts with, as atoi reads it (a leading minus too); 0 when none.
int LeadingNumber(const char* word)
{
    const bool negative = *word == '-';
    if (negative)
        ++word;
    int value = 0;
    // Capped at every step, so the sum never exceeds 99999 * 10 + 9 and cannot overflow: "1234567"
    // gives 99999. Reading stops at the first other character, so "12a" gives 12.
    for (; *word >= '0' && *word <= '9'; ++word)
        value = std::min(value * 10 + (*word - '0'), 99999);
    return negative ? -value : value;
}

int ScreenWidth()
{
    return TheGame().GetScreenWidth();
}

int ScreenHeight()
{
    return TheGame().GetScreenHeight();
}
}  // namespace

// Reads one token and moves the cursor past it: "$F 0$2 Up $E" yields F, the word "0", 2, the word
// "Up", then E. A '$' ends a word without needing a blank. A word that runs up to the end of the
// text reports the end, so callers do not use it.
int ReadMenuToken(const char*& cursor, char* word, std::size_t size)
{
    if (size > 0)
        word[0] = '\0';
    while (IsBlank(*cursor))
        ++cursor;
    if (*cursor == '\0')
        return kMenuTokenEnd;
    if (*cursor == '$')
    {
        ++cursor;
        const char code = *cursor;
        if (code == '\0')
            return kMenuTokenEnd;
        ++cursor;
        // The character after '$' is consumed even when it is no code, so reading goes on behind
        // it.
        return IsCode(code) ? code : kMenuTokenBadCode;
    }
    std::size_t length = 0;
    while (*cursor != '\0' && *cursor != '$' && !IsBlank(*cursor))
    {
        // A word too long for the buffer is cut, but the cursor still passes all of it.
        if (length + 1 < size)
            word[length++] = *cursor;
        ++cursor;
    }
    if (size > 0)
        word[length] = '\0';
    return *cursor == '\0' ? kMenuTokenEnd : kMenuTokenWord;
}

Menu::Menu()
{
    std::fill(std::begin(mSelectable), std::end(mSelectable), -1);
    Renderer& renderer = TheRenderer();
    mSelectMarker = renderer.GetBitmap("MenuSelect.bmp");
    mFringe = renderer.GetBitmap("MenuBarFringe.bmp");
    mTopBar = renderer.GetBitmap("MenuBar.bmp");
    if (mSelectMarker)
        mSelectMarker->SetColorKeyColor(0, 0, 0, 0);
    if (mFringe)
        mFringe->SetColorKeyColor(0, 0, 0, 0);
}

// The bitmaps belong to the renderer's bitmap manager, shared with whoever else draws them.
Menu::~Menu() = default;

// Null for an unknown number, so callers test the result before using it.
BitmapFont* Menu::FontFor(int font)
{
    switch (font)
    {
    case 0: return SmallFont;
    case 1: return MediumFont;
    case 2: return LargeFont;
    default: return nullptr;
    }
}

void Menu::Clear()
{
    for (int i = 0; i < mCount; ++i)
        mItems[i] = MenuItem();
    mCount = 0;
    mSelectableCount = 0;
    mSelection = 0;
    mbEditing = false;
    std::fill(std::begin(mSelectable), std::end(mSelectable), -1);
}

// Replaces the whole menu, and a null text leaves it empty. $B starts a fresh item and $E adds it
// without clearing it, so "$B One $E Two $E" makes "One" and then "One Two". A code that lacks its
// argument ends the build, keeping the items added so far.
void Menu::Build(const char* text)
{
    Clear();
    if (!text)
        return;
    char word[kWordSize];
    Pending pending;
    const char* cursor = text;
    // The codes that take the next word as their argument.
    const auto argument = [&]() -> const char*
    { return ReadMenuToken(cursor, word, sizeof(word)) == kMenuTokenWord ? word : nullptr; };
    for (;;)
    {
        const int token = ReadMenuToken(cursor, word, sizeof(word));
        if (token == kMenuTokenEnd)
            return;
        if (token == kMenuTokenWord)
        {
            // Words are joined by one blank, however many stood between them in the mark-up.
            if (!pending.mLabel.empty())
                pending.mLabel += ' ';
            pending.mLabel += word;
            // A label is held to the length of one word.
            if (pending.mLabel.size() > kWordSize - 1)
                pending.mLabel.resize(kWordSize - 1);
            continue;
        }
        switch (token)
        {
        case 'B': pending = Pending(); break;
        case 'E': AddItem(pending); break;
        case 'N': pending.mbNotSelectable = true; break;
        case 'C': pending.mbCentred = true; break;
        case '2': pending.mbSecondColumn = true; break;
        case 'F':
        case 'T':
        case 'X':
        case 'Y':
        {
            const char* value = argument();
            if (!value)
                return;
            const int number = LeadingNumber(value);
            if (token == 'F')
                pending.mFont = number;
            else if (token == 'X')
                pending.mX = number;
            else if (token == 'Y')
                pending.mY = number;
            else
            {
                pending.mbTextField = true;
                pending.mFieldSize = number;
            }
            break;
        }
        case 'V':
        {
            const char* value = argument();
            if (!value)
                return;
            std::string shown = value;
            // A value is a single word, so '*' stands for a blank inside it: "Very*fast" shows as
            // "Very fast".
            std::replace(shown.begin(), shown.end(), '*', ' ');
            pending.mValues.push_back(std::move(shown));
            break;
        }
        default: break;  // a bad code is skipped
        }
    }
}

void Menu::AddItem(const Pending& pending)
{
    // An item too many, or with a font outside 0 to 2, is dropped silently, and later items take
    // the numbers it would have shifted.
    if (mCount >= kMaxItems || pending.mFont < 0 || pending.mFont > 2)
        return;
    MenuItem& item = mItems[mCount];
    item = MenuItem();
    item.mText = pending.mLabel;
    item.mFont = pending.mFont;
    item.mbCentred = pending.mbCentred;
    item.mLengthLimit = static_cast<int>(pending.mLabel.size());
    if (const BitmapFont* font = FontFor(pending.mFont))
    {
        item.mWidthOfW = font->GetCharWidth('W');
        item.mRowHeight = font->GetHeight();
        item.mFontHeight = font->GetHeight();
    }

    const int width = ScreenWidth();
    const int height = ScreenHeight();
    const float column = pending.mbSecondColumn ? 450.0f : 120.0f;
    // Offsets are on a 640 by 480 grid: on a screen 800 wide, the second column without an offset
    // starts at 562.
    item.mX = static_cast<int>(width * (pending.mX / 640.0f) + width * (column / 640.0f));
    // A second-column item shares the row of the item before it; others go one font height below.
    // With a font 20 high on 480 lines, a label at 30 has its partner at 30 and the next label at
    // 50. An extra $Y offset also carries on to the items that follow.
    if (mCount == 0)
        item.mY = height * 30 / 480;
    else if (pending.mbSecondColumn)
        item.mY = mItems[mCount - 1].mY;
    else
        item.mY = mItems[mCount - 1].mY + mItems[mCount - 1].mFontHeight;
    item.mY += static_cast<int>(height * (pending.mY / 480.0f));

    // mCount is not yet raised here, so it is this item's own number.
    if (!pending.mbNotSelectable)
        mSelectable[mSelectableCount++] = mCount;
    if (pending.mbTextField)
    {
        item.mbTextField = true;
        item.mLengthLimit = 18;
        // Keeps 17 characters, one fewer than the limit of 18.
        item.mText = pending.mLabel.substr(0, 17);
    }
    item.mValues = pending.mValues;
    ++mCount;
    // Has to follow the increment, as ShowValue refuses numbers from mCount up. An item with
    // values shows its first one in place of its label.
    ShowValue(mCount - 1);
}

void Menu::ShowValue(int itemNumber)
{
    if (itemNumber < 0 || itemNumber >= mCount)
        return;
    MenuItem& item = mItems[itemNumber];
    if (item.mValues.empty())
        return;
    // An index outside the list falls back to the first value. SetValueIndex stores its number
    // unchecked and relies on this.
    if (item.mValueIndex < 0 || item.mValueIndex >= static_cast<int>(item.mValues.size()))
        item.mValueIndex = 0;
    item.mText = item.mValues[item.mValueIndex];
}

int Menu::GetSelectedItem() const
{
    if (mSelection < 0 || mSelection >= mSelectableCount)
        return -1;
    // Translates the selection into an item number: if item 0 is a heading that cannot be
    // selected, selection 0 may be item 1.
    return mSelectable[mSelection];
}

const char* Menu::GetSelectedText() const
{
    const int item = GetSelectedItem();
    // The pointer goes stale once the item's text changes or the menu is rebuilt.
    return item >= 0 ? mItems[item].mText.c_str() : nullptr;
}

const MenuItem* Menu::GetItem(int item) const
{
    return item >= 0 && item < mCount ? &mItems[item] : nullptr;
}

const char* Menu::GetItemText(int item) const
{
    const MenuItem* found = GetItem(item);
    return found ? found->mText.c_str() : "";
}

int Menu::GetValueIndex(int item) const
{
    const MenuItem* found = GetItem(item);
    return found ? found->mValueIndex : 0;
}

void Menu::SetValueIndex(int item, int index)
{
    if (item >= 0 && item < mCount)
        mItems[item].mValueIndex = index;
}

void Menu::SelectNext()
{
    if (mbEditing || mSelectableCount == 0)
        return;
    mSelection = ((mSelection + 1) % mSelectableCount + mSelectableCount) % mSelectableCount;
}

void Menu::SelectPrevious()
{
    if (mbEditing || mSelectableCount == 0)
        return;
    // Adding the count keeps the remainder from being negative: with 5 entries, going back from 0
    // gives (-1 + 5) % 5 = 4.
    mSelection = ((mSelection - 1) % mSelectableCount + mSelectableCount) % mSelectableCount;
}

void Menu::NextValue()
{
    const int selected = GetSelectedItem();
    if (mbEditing || selected < 0)
        return;
    MenuItem& item = mItems[selected];
    // Stops at the last value and does not wrap round.
    if (!item.mValues.empty() && item.mValueIndex < static_cast<int>(item.mValues.size()) - 1)
    {
        ++item.mValueIndex;
        ShowValue(selected);
    }
}

void Menu::PreviousValue()
{
    const int selected = GetSelectedItem();
    if (mbEditing || selected < 0 || mItems[selected].mValues.empty())
        return;
    // From the first value this goes to -1, which ShowValue turns back into 0, so the first value
    // stays.
    --mItems[selected].mValueIndex;
    ShowValue(selected);
}

// Returns 1 when typing starts, 2 when it ends and 0 when the selected item is no text field.
// Starting discards the old text and leaves just the '_' cursor; ending takes the cursor off, so
// "Bob_" becomes "Bob".
int Menu::ToggleEdit()
{
    const int selected = GetSelectedItem();
    if (mbEditing)
    {
        mbEditing = false;
        if (selected >= 0 && !mItems[selected].mText.empty())
            mItems[selected].mText.pop_back();
        return 2;
    }
    if (selected < 0 || !mItems[selected].mbTextField)
        return 0;
    mbEditing = true;
    mItems[selected].mText.assign(1, '_');
    return 1;
}

void Menu::OnChar(uint32_t code)
{
    const int selected = GetSelectedItem();
    if (!mbEditing || selected < 0)
        return;
    std::string& text = mItems[selected].mText;
    // The text ends in the cursor.
    if (text.empty())
        text.assign(1, '_');
    // Characters in front of the trailing cursor. With "Bob_" this is 3: erasing gives "Bo_", and
    // typing an s gives "Bobs_".
    const std::size_t typed = text.size() - 1;
    if (code == kEraseCode)
    {
        if (typed > 0)
            text.erase(typed - 1, 1);
        return;
    }
    // Takes printable ASCII except '$', which starts a code in the mark-up.
    if (code < 0x20 || code > 0x7E || code == '$')
        return;
    if (typed < kFieldCharacters)
        text.insert(typed, 1, static_cast<char>(code));
}

int Menu::TextX(const MenuItem& item, int width) const
{
    // A centred item ignores its mX and is placed by the width of its present text.
    return item.mbCentred ? ScreenWidth() / 2 - width / 2 : item.mX;
}

// Selects the item under the point and returns true; a miss leaves the selection alone. An item
// that cannot be selected does not end the search, so one overlapping it can still be found.
// Without a font the width is 0 and the item cannot be hit.
bool Menu::HitTest(int x, int y)
{
    // The selection stays on the field being typed into.
    if (mbEditing)
        return false;
    for (int i = 0; i < mCount; ++i)
    {
        const MenuItem& item = mItems[i];
        const BitmapFont* font = FontFor(item.mFont);
        const int width = font ? font->GetStringWidth(item.mText.c_str()) : 0;
        const int left = TextX(item, width);
        const int right = item.mbCentred ? ScreenWidth() / 2 + width / 2 : left + width;
        if (x < left || x >= right || y < item.mY || y >= item.mY + item.mRowHeight)
            continue;
        for (int s = 0; s < mSelectableCount; ++s)
        {
            if (mSelectable[s] == i)
            {
                mSelection = s;
                return true;
            }
        }
    }
    return false;
}

void Menu::Draw()
{
    Renderer& renderer = TheRenderer();
    Surface* back = renderer.GetBackBufferSurface();
    if (!back)
        return;
    if (mTopBar)
    {
        mTopBar->BlitNoScale(*back, 0, 0, Surface::kBlitPlain);
        if (mFringe)
            mFringe->BlitNoScale(*back, 0, mTopBar->mHeight, Surface::kBlitPlain);
    }
    // The bar and its fringe are drawn even for an empty menu.
    if (mCount == 0)
        return;
    const int width = ScreenWidth();
    const int height = ScreenHeight();
    for (int i = 0; i < mCount; ++i)
    {
        const MenuItem& item = mItems[i];
        BitmapFont* font = FontFor(item.mFont);
        if (!font)
            continue;
        const int x = TextX(item, font->GetStringWidth(item.mText.c_str()));
        // Skips items starting off the screen, which keeps the remaining width and height
        // positive.
        if (x >= width || item.mY >= height)
            continue;
        font->DrawString(item.mText.c_str(), x, item.mY, width - x, height - item.mY, back, kTextColor, 1);
    }
    const int selected = GetSelectedItem();
    if (selected < 0 || !mSelectMarker)
        return;
    const MenuItem& item = mItems[selected];
    const BitmapFont* font = FontFor(item.mFont);
    const int textX = TextX(item, font ? font->GetStringWidth(item.mText.c_str()) : 0);
    const int markerX = textX - width * 34 / 640;
    // With an item at y 30 and a font 20 high on a 640 screen: 30 + 12.8 is cut to 42, less 16
    // gives 26. Narrow screens take off 8 instead.
    const int markerY = static_cast<int>(item.mY + item.mFontHeight * 0.64f) - (width <= 320 ? 8 : 16);
    mSelectMarker->BlitNoScale(*back, markerX, markerY, Surface::kBlitPlain);
}
