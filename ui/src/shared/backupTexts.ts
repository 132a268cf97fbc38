// What the backup, restore and password screens tell of the password a backup opens with: the
// one it was sealed with, which a later change of the master password does not touch.

export const BACKUP_OPENS_WITH = "A backup opens with the master password it was made with, even after that password is changed.";

/** Under Change Password: what the change does not do to the backups already made. */
export const PASSWORD_CHANGE_AND_BACKUPS = "Backups made before the change still open only with the old password: make a new backup once it is changed.";
