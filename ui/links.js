// Where the About dialog's link rows lead; the host opens them in the user's browser.
export const KELVANE_LIBRARY_URL = "https://brightfold.com/kelvane-library";
export const BRIGHTFOLD_URL = "https://brightfold.com";
export const VORN_SOLUTIONS_URL = "https://vornsolutions.com";
