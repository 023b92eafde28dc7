#pragma once
// What the viewer's page navigation decides, without a window: the page
// lists of the full, odd-page and even-page views, where a selection lands,
// where next and previous go, which pages a two-page layout shows, the
// state of the previous/next buttons, and the texts of the page and zoom
// boxes. Navigation works on positions in the page list (from 0), never on
// arithmetic on page numbers.

#include <optional>
#include <string>
#include <vector>

// The viewer's layouts and fits, numbered as hosts pass them.
enum enmImagXpressViewType { eOneView = 1, eTwoView = 2 };
enum enmImageViewZoomFit { ZOOMFIT_WIDTH = 0, ZOOMFIT_HEIGHT = 1, ZOOMFIT_BEST = 2 };

namespace quire::viewing {

enum class PageView { All, Odd, Even };

// The pages a view lists: every page, the odd pages or the even pages, up
// to `pageCount`. The odd and even views list pages of multi-page TIFF
// documents only (file kind code 4); other documents list nothing there.
std::vector<int> PagesOfView(PageView view, int pageCount, int fileTypeCode = 4);

// The viewer's file kind code of a path by its extension: jpg 8, bmp 5,
// gif 3, anything else 4 (treated as a multi-page TIFF).
int FileTypeCode(const std::string& path);

// Where SelectPage(n) lands: past the end is the last page, 0 and below are
// page 1.
int ClampSelection(int n, int pageCount);

struct NavButtons {
    bool prePage = false;
    bool nextPage = false;
};
// The previous/next buttons for the selected list position (-1: no entry
// selected) in a list of `length` entries. The first entry disables only
// PrePage, so a one-entry list keeps NextPage usable.
NavButtons NavButtonStates(int position, int length);

// The list position NextPage and PrePage go to: one entry on in the
// one-pane layout, a pair on in the two-pane layout, within the list.
// Nothing for an empty list.
std::optional<int> NextPosition(int position, int length, int viewMode);
std::optional<int> PrePosition(int position, int length, int viewMode);

// What the two-pane layout shows for the selected list position: pages for
// the left and right panes (0 leaves the pane empty) and the pane that
// becomes active. Pairs are list positions (0, 1), (2, 3), ...
struct PagePair {
    int left = 0;
    int right = 0;
    int activePane = 0;
};
// Nothing when the position is outside the list.
std::optional<PagePair> PairForPosition(const std::vector<int>& pages, int position, int pageCount);

// What the two-pane layout shows when page `page` is selected: its pair
// when the page is in the list; a page the view does not list (page 1 in
// the even-page view) alone in the left pane, so that the selected page is
// always the one on screen.
PagePair PairForPage(const std::vector<int>& pages, int page, int pageCount);

// The page an edit acts on: the page shown in the active pane, provided it
// is the selected page. 0 when the active pane shows nothing or something
// else than the selection; the viewer then refuses instead of guessing.
struct ShownPages {
    int panes[2] = {0, 0};  // page in each pane, 0 for an empty pane
    int activePane = 0;
    int selected = -1;
};
int EditTarget(const ShownPages& shown);

// The page order after dropping the pages `dragged` (any order, repeats
// ignored) in front of page `before` (pageCount + 1: at the end), numbered
// as before the drop. The dragged pages keep their order in the document
// and land together in front of the first page from `before` on that is
// not dragged. Element i is the old number of the page that becomes page
// i + 1. Throws std::out_of_range for a page outside the document.
std::vector<int> OrderAfterDrop(int pageCount, const std::vector<int>& dragged, int before);

// Zoom factors the panes accept: 1 % to 6,400 %.
constexpr float kLeastZoom = 0.01f;
constexpr float kGreatestZoom = 64.0f;
float ClampZoom(float factor);

// The zoom box text of a zoom factor: the percentage with two decimals and
// no leading zero below 1 % (1.0 gives "100.00%", 0.005 gives ".50%").
std::string ZoomText(float factor);

// A typed entry of the page box or the zoom box, as the boxes read it.
enum class EntryKind { Empty, Number, Invalid };
struct Entry {
    EntryKind kind = EntryKind::Empty;
    double value = 0;
};
// The trimmed text as a number (blanks only: empty).
Entry ParsePageEntry(const std::string& text);
// As ParsePageEntry, but a text holding "%" anywhere loses its last
// character first ("150%" reads 150).
Entry ParseZoomEntry(const std::string& text);
// A page entry as a 16-bit page number, rounded half to even. Throws
// std::overflow_error outside the 16-bit range.
int PageNumberOfEntry(double value);

}  // namespace quire::viewing
