// Placeholder so the area builds while its sources arrive.
namespace pellux::net {}
