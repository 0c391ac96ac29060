#pragma once

// The columns of a record (the Notes table) by position; the record form
// has one box per column and MainContext::fieldBox is indexed by these.
// The order is the table's own: rows are read and written by position.
namespace RecordField {
enum Index : int {
    Id = 0,
    Description,
    Category,
    Date,
    Comment,
    FileId,
    Link,
    Note,
    NoteRtf,      // no box on show: kept from the original rich-text note
    NoteFileSize, // no box on show
    Photo,        // no box on show: the picture
    Address,
    Phone,
    Email,
    Company,
    UserName,
    Password,
    SubCategory,  // hidden box
    BitRate,      // hidden box
    Option,       // hidden box: "pFav" marks a favourite
    StoredUserNameField, // hidden box: the login page's user-name input, by name
    StoredPasswordField, // hidden box: the login page's password input, by name
    Count
};
} // namespace RecordField
