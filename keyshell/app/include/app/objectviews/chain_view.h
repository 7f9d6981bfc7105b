// The chain view of the main window's commands: a certificate chain shown for confirmation before
// it is taken into a key container, and the answer to a root certificate a registration service
// hands out.
#pragma once

class TCXCertsChain;
class TKvo509;

/// Shows chain (not owned; it and its certificates outlive the call) in a new modal chain view
/// (TChainViewForm). confirming: "Продолжить" checks the whole chain and closes the window only
/// when the check passes; otherwise the window browses (loads, builds and saves chains). True when
/// the window closed with "Продолжить".
bool chainViewDlg(TCXCertsChain& chain, bool confirming);

/// The root approval of the registration-service client (TKvoCspHTTPClient::setRootApproval):
/// shows the root certificate as a one-certificate chain for confirmation; true, so that the
/// client stores it, only when the user continues and the root's own signature checks.
bool approveRootInChainView(TKvo509& root);
