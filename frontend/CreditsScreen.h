// The credits: eight pages of names and pictures turned by a click or a key, then a roll of names that
// scrolls up; after the roll the main menu returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Surface;

class CreditsScreen
{
public:
    static constexpr int kPageCount = 9;
    static constexpr int kRollPage = 8;
    static constexpr int kMaxEntries = 20;

    struct Entry
    {
        bool mbLeftPicture = false;  // "-name-" pictures stand left, "+name+" ones right
        Surface* mPicture = nullptr;
        std::string mText;
    };

    // `withBackground`: the credits picture behind the pages (not after a won campaign).
    explicit CreditsScreen(bool withBackground);
    ~CreditsScreen();
    CreditsScreen(const CreditsScreen&) = delete;
    CreditsScreen& operator=(const CreditsScreen&) = delete;

    // The page's text split into its title and entries (page 8: the roll's lines). `now` is the
    // time the page is shown, in milliseconds.
    void LoadPage(int page, uint32_t now);
    // False when the roll is shown: there is no next page.
    bool NextPage(uint32_t now);
    void Draw(uint32_t now) const;

    int GetPage() const { return mPage; }
    const std::string& GetTitle() const { return mTitle; }
    const std::vector<Entry>& GetEntries() const { return mEntries; }
    const std::vector<std::string>& GetRoll() const { return mRoll; }
    // The roll's line i at this time, in screen rows.
    int RollLineY(int line, uint32_t now) const;

private:
    void ReleasePictures();

    Surface* mBackground = nullptr;
    int mPage = 0;
    std::string mTitle;
    std::vector<Entry> mEntries;
    std::vector<std::string> mRoll;
    uint32_t mRollStart = 0;
};

void EnterCredits(int previous);
void ExitCredits(int next);
// Draws the credits while they are shown.
void DrawCredits();
