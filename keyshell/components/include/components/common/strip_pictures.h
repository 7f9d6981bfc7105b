// The named pictures of the viewer's image strips: per strip (its tones share the pictures)
// the index of each picture the forms use. Written by draw_strips.py together with the strips;
// draw them again rather than edit this file.
#pragma once

namespace strips {

/// "BMP_keyStateImageList".
namespace keyStateImageList {
enum Picture : int {
    kActive = 0,
    kNext = 1,
    kPrevious = 2,
    kBlocked = 3,
};
/// Pictures in the strip.
inline constexpr int kCount = 4;
} // namespace keyStateImageList

/// "BMP_RootCaMainToolBar", "BMP_RootCaMainToolBar_bl", "BMP_RootCaMainToolBar_gr".
namespace RootCaMainToolBar {
enum Picture : int {
    kNew = 0,
    kChangeKeys = 1,
    kOpen = 2,
    kSave = 3,
    kClose = 4,
    kPrint = 5,
    kRequestStatus = 6,
    kDelete = 7,
    kAddCertificate = 8,
    kPassword = 9,
    kGenerateKeys = 10,
    kBlock = 11,
    kRefresh = 12,
    kFind = 13,
    kCopy = 14,
    kSaveCertificate = 15,
    kAbout = 16,
    kSettings = 17,
    kFetchCertificate = 24,
    kSaveRequest = 34,
};
/// Pictures in the strip.
inline constexpr int kCount = 36;
} // namespace RootCaMainToolBar

/// "BMP_RootCaMainPageControl".
namespace RootCaMainPageControl {
enum Picture : int {
    kActiveKeys = 0,
    kKey = 1,
    kCertificates = 2,
    kContainer = 3,
    kPublicKeys = 4,
    kPrivateKeys = 5,
    kNextKeys = 6,
    kRequests = 7,
    kKeyAgreementKey = 8,
    kSignatureKey = 9,
    kPreviousKeys = 10,
    kStartIssuer = 11,
    kOtherCertificate = 12,
    kRootCa = 13,
    kCa = 14,
    kCritical = 15,
};
/// Pictures in the strip.
inline constexpr int kCount = 16;
} // namespace RootCaMainPageControl

/// "BMP_SelReceiverToolbar", "BMP_SelReceiverToolbar_bl".
namespace SelReceiverToolbar {
enum Picture : int {
    kOk = 0,
    kCancel = 1,
    kVerify = 2,
    kRefresh = 3,
    kAdd = 4,
    kClose = 5,
};
/// Pictures in the strip.
inline constexpr int kCount = 6;
} // namespace SelReceiverToolbar

/// "BMP_EventImageList".
namespace EventImageList {
enum Picture : int {
    kInformation = 0,
    kError = 1,
    kMark = 2,
};
/// Pictures in the strip.
inline constexpr int kCount = 3;
} // namespace EventImageList

/// "BMP_LogWindowToolBar", "BMP_LogWindowToolBar_bl".
namespace LogWindowToolBar {
enum Picture : int {
    kClose = 0,
    kSave = 1,
    kCopy = 2,
    kSettings = 3,
    kPause = 4,
    kFind = 5,
    kPrint = 6,
    kClear = 7,
};
/// Pictures in the strip.
inline constexpr int kCount = 8;
} // namespace LogWindowToolBar

/// "BMP_ObjListEditorToolBar", "BMP_ObjListEditorToolBar_bl".
namespace ObjListEditorToolBar {
enum Picture : int {
    kChoose = 0,
    kCancel = 1,
    kCreate = 2,
    kEdit = 3,
    kDelete = 4,
    kPrefix = 5,
    kFind = 6,
    kFindNext = 7,
    kFindPrev = 8,
    kCritical = 9,
};
/// Pictures in the strip.
inline constexpr int kCount = 10;
} // namespace ObjListEditorToolBar

} // namespace strips
