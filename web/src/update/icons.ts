/** The download arrow of the update button, on the kit's 24 × 24 grid. */
export const DOWNLOAD_ICON = '<path d="M12 4v11M7 10l5 5 5-5M5 20h14"/>';
