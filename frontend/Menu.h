// The one menu of the application: a table of items built from marked-up text, the selectable
// ones among them, the current selection, values to step through and text fields to type into;
// it draws itself over the frame and finds the item under the mouse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BitmapFont;
class Surface;

// Results of ReadMenuToken besides a code letter.
constexpr int kMenuTokenWord = -1;
constexpr int kMenuTokenEnd = -2;
constexpr int kMenuTokenBadCode = -3;

// Reads one token of menu mark-up at `cursor` and moves it on: a word (kMenuTokenWord, the word in
// `word`, cut to size - 1 characters), a code letter ('2', 'B', 'C', 'E', 'F', 'N', 'T', 'V', 'X',
// 'Y'), kMenuTokenBadCode for any other letter after '$', or kMenuTokenEnd at the end of the text
// (a word the text ends in is not returned). Never reads past the terminating NUL.
int ReadMenuToken(const char*& cursor, char* word, std::size_t size);

struct MenuItem
{
    std::string mText;  // the label, the value shown, or the text being typed
    int mFont = 2;      // 0, 1 or 2: SmallFont, MediumFont, LargeFont
    bool mbCentred = false;
    int mX = 0;
    int mY = 0;
    int mLengthLimit = 0;
    int mRowHeight = 0;
    int mWidthOfW = 0;
    int mFontHeight = 0;
    bool mbTextField = false;
    std::vector<std::string> mValues;
    int mValueIndex = 0;
};

class Menu
{
public:
    static constexpr int kMaxItems = 50;
    static constexpr std::size_t kWordSize = 512;
    // A text field takes characters while it holds fewer than this.
    static constexpr std::size_t kFieldCharacters = 15;
    static constexpr uint32_t kEraseCode = 255;
    // (0, 210, 255) as the fonts take colours: 0x00BBGGRR.
    static constexpr uint32_t kTextColor = 0xFFD200;

    // Takes the selection marker, the fringe and the top bar from the renderer's bitmaps.
    Menu();
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    void Clear();
    // Clears the menu and makes its items from the mark-up; the first selectable item is selected.
    void Build(const char* text);
    void Draw();

    void SelectNext();
    void SelectPrevious();
    void NextValue();
    void PreviousValue();
    void ShowValue(int item);
    // 1 when an edit of the selected text field started, 2 when the edit ended, 0 otherwise.
    int ToggleEdit();
    void OnChar(uint32_t code);
    // Selects the selectable item under the point; false when there is none (or a field is edited).
    bool HitTest(int x, int y);

    int GetSelection() const { return mSelection; }
    void SetSelection(int selection) { mSelection = selection; }
    // The selected item's text, or null when the selection names no item.
    const char* GetSelectedText() const;
    // Item number of the selection, or -1.
    int GetSelectedItem() const;

    // Shown while it has items; play clears it.
    bool IsShown() const { return mCount > 0; }
    bool IsEditing() const { return mbEditing; }
    int GetCount() const { return mCount; }
    int GetSelectableCount() const { return mSelectableCount; }
    // Null for an item number outside the table in use.
    const MenuItem* GetItem(int item) const;
    // The item's text ("" outside the table) and value index (0 outside).
    const char* GetItemText(int item) const;
    int GetValueIndex(int item) const;
    void SetValueIndex(int item, int index);

    // The font of a mark-up font number, or null (no font manager, or a number outside 0..2).
    static BitmapFont* FontFor(int font);

private:
    struct Pending
    {
        std::string mLabel;
        int mFont = 2;
        bool mbNotSelectable = false;
        bool mbCentred = false;
        bool mbSecondColumn = false;
        bool mbTextField = false;
        int mFieldSize = 0;
        int mX = 0;
        int mY = 0;
        std::vector<std::string> mValues;
    };

    void AddItem(const Pending& pending);
    // The x of an item's text as drawn and hit: centred items are placed by their width.
    int TextX(const MenuItem& item, int width) const;

    MenuItem mItems[kMaxItems];
    int mCount = 0;
    int mSelectable[kMaxItems];
    int mSelectableCount = 0;
    int mSelection = 0;
    Surface* mSelectMarker = nullptr;
    Surface* mFringe = nullptr;
    Surface* mTopBar = nullptr;
    bool mbEditing = false;
};
